// SOCKS5 requests come from any local program: the handshake must never crash, whatever the bytes and
// however they are split. The first byte of each step is the length of the next chunk.
#include "core/socks5.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    otterterm::Socks5Handshake handshake;
    size_t at = 0;
    while (at < size) {
        const size_t chunk = std::min<size_t>(data[at] + 1u, size - at - 1);
        handshake.buffer.append(reinterpret_cast<const char*>(data + at + 1), chunk);
        at += 1 + chunk;
        while (true) {
            const size_t before = handshake.buffer.size();
            const auto result = otterterm::consume(handshake);
            if (std::holds_alternative<std::monostate>(result))
                break;
            if (std::holds_alternative<otterterm::Socks5Error>(result))
                return 0;
            if (handshake.buffer.size() >= before)
                std::abort(); // a step that uses no bytes would loop for ever
            if (const auto* connect = std::get_if<otterterm::Socks5Connect>(&result)) {
                if (connect->port < 0 || connect->port > 65535 || connect->host.size() > 255)
                    std::abort();
                return 0;
            }
        }
    }
    return 0;
}
