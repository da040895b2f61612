#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace otterterm {

// Argon2id cost parameters as written in a backup's "kdf" member.
struct KdfParams {
    std::int64_t memoryKiB = 19456;
    std::int64_t iterations = 2;
    std::int64_t parallelism = 1;
};

// The most a backup file may ask for; a crafted file must not be able to exhaust memory or time.
inline constexpr KdfParams kKdfLimits{1'048'576, 16, 16};

using BackupKey = std::array<std::uint8_t, 32>;

struct GcmSealed {
    std::string ciphertext;
    std::array<std::uint8_t, 16> tag{};
};

// Turns the inner JSON text of a backup into the envelope text and back.
namespace BackupCrypto {

std::string encrypt(std::string_view innerJson, std::string_view passphrase);

// Throws FormatError for anything that is not a usable envelope (including parameters above
// limits, checked before any key is derived) and AuthenticationError when the tag does not match.
std::string decrypt(std::string_view envelope, std::string_view passphrase,
                    const KdfParams& limits = kKdfLimits);

// Argon2id version 1.3 with a 32-byte output. Throws FormatError for parameters Argon2 refuses.
BackupKey argon2id(std::string_view password, std::span<const std::uint8_t> salt, const KdfParams& params,
                   std::span<const std::uint8_t> secret = {},
                   std::span<const std::uint8_t> associatedData = {});

GcmSealed aes256GcmEncrypt(const BackupKey& key, std::span<const std::uint8_t> nonce,
                           std::string_view plaintext);
// Throws AuthenticationError when the tag does not match.
std::string aes256GcmDecrypt(const BackupKey& key, std::span<const std::uint8_t> nonce,
                             std::string_view ciphertext, std::span<const std::uint8_t> tag);

} // namespace BackupCrypto
} // namespace otterterm
