// Backup files are hostile input: the envelope's checks and the restore's walk over the inner
// JSON must only ever fail with an error. Argon2 is capped at a tiny cost so runs stay fast.
#include "core/backup_crypto.h"
#include "core/backup_format.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

void restore(std::string_view inner) {
    try {
        otterterm::backup::Restore steps(inner);
        std::int64_t nextId = 1;
        while (auto step = steps.next()) {
            if (std::holds_alternative<otterterm::backup::AddGroup>(*step) ||
                std::holds_alternative<otterterm::backup::AddIdentity>(*step) ||
                std::holds_alternative<otterterm::backup::AddServer>(*step))
                steps.created(nextId++);
        }
        (void)steps.summary();
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr otterterm::KdfParams cheap{64, 1, 1};
    try {
        restore(otterterm::BackupCrypto::decrypt(text, "fuzz passphrase", cheap));
    } catch (const std::exception&) {
    }
    restore(text);
    return 0;
}
