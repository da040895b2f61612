#pragma once

#include <string>
#include <variant>

namespace otterterm {

// The client side of a SOCKS5 exchange (RFC 1928, no authentication, CONNECT only) as it arrives:
// every byte received so far that no result has used yet, and whether the greeting is done.
struct Socks5Handshake {
    std::string buffer;
    bool greetingDone = false;
};

struct Socks5Greeting {
    bool operator==(const Socks5Greeting&) const = default;
};
struct Socks5Connect {
    std::string host;
    int port = 0;
    bool operator==(const Socks5Connect&) const = default;
};
struct Socks5Error {
    bool operator==(const Socks5Error&) const = default;
};

// monostate: more bytes are needed.
using Socks5Result = std::variant<std::monostate, Socks5Greeting, Socks5Connect, Socks5Error>;

// Reads the next step from the handshake's buffer and removes the bytes it used, so after a CONNECT
// request the buffer holds only the data the client sent after it.
Socks5Result consume(Socks5Handshake& handshake);

inline constexpr char kSocks5NoAuth[] = {5, 0};
inline constexpr char kSocks5Succeeded[] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
inline constexpr char kSocks5GeneralFailure[] = {5, 1, 0, 1, 0, 0, 0, 0, 0, 0};

} // namespace otterterm
