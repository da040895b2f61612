#include "core/socks5.h"

#include <cstdint>
#include <cstdio>

namespace otterterm {

namespace {

constexpr uint8_t kVersion = 5;
constexpr uint8_t kConnect = 1;
constexpr uint8_t kIpv4 = 1;
constexpr uint8_t kDomainName = 3;
constexpr uint8_t kIpv6 = 4;

uint8_t byteAt(const std::string& s, size_t i) {
    return static_cast<uint8_t>(s[i]);
}

int portAt(const std::string& s, size_t i) {
    return byteAt(s, i) << 8 | byteAt(s, i + 1);
}

std::string ipv4At(const std::string& s, size_t i) {
    return std::to_string(byteAt(s, i)) + "." + std::to_string(byteAt(s, i + 1)) + "." +
           std::to_string(byteAt(s, i + 2)) + "." + std::to_string(byteAt(s, i + 3));
}

// Eight groups in lower-case hexadecimal without leading zeros, never shortened with "::".
std::string ipv6At(const std::string& s, size_t i) {
    std::string host;
    for (size_t group = 0; group < 8; ++group) {
        char text[8];
        std::snprintf(text, sizeof text, "%x", portAt(s, i + 2 * group));
        if (group > 0)
            host += ':';
        host += text;
    }
    return host;
}

Socks5Result take(Socks5Handshake& handshake, size_t length, Socks5Result result) {
    handshake.buffer.erase(0, length);
    return result;
}

} // namespace

Socks5Result consume(Socks5Handshake& handshake) {
    const std::string& b = handshake.buffer;
    if (b.empty())
        return std::monostate{};
    if (byteAt(b, 0) != kVersion)
        return Socks5Error{};
    if (!handshake.greetingDone) {
        if (b.size() < 2 || b.size() < 2u + byteAt(b, 1))
            return std::monostate{};
        handshake.greetingDone = true;
        return take(handshake, 2u + byteAt(b, 1), Socks5Greeting{});
    }
    if (b.size() < 4)
        return std::monostate{};
    if (byteAt(b, 1) != kConnect)
        return Socks5Error{};
    switch (byteAt(b, 3)) {
    case kIpv4:
        if (b.size() < 10)
            return std::monostate{};
        return take(handshake, 10, Socks5Connect{ipv4At(b, 4), portAt(b, 8)});
    case kDomainName: {
        if (b.size() < 5)
            return std::monostate{};
        const size_t length = byteAt(b, 4);
        if (b.size() < 7 + length)
            return std::monostate{};
        return take(handshake, 7 + length, Socks5Connect{b.substr(5, length), portAt(b, 5 + length)});
    }
    case kIpv6:
        if (b.size() < 22)
            return std::monostate{};
        return take(handshake, 22, Socks5Connect{ipv6At(b, 4), portAt(b, 20)});
    default:
        return Socks5Error{};
    }
}

} // namespace otterterm
