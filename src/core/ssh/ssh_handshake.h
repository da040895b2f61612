#pragma once

#include "core/ssh/ssh_connection.h"

#include <libssh/libssh.h>
#include <optional>
#include <string>

namespace otterterm::ssh {

// The algorithm preference lists offered in the key exchange.
struct Algorithms {
    static const char* const kKeyExchange;
    static const char* const kHostKeys;
    static const char* const kCiphers;
    static const char* const kMacs;
};

// A libssh client session over a connected socket, which it owns from then on. It offers only our
// algorithm lists and reads no OpenSSH configuration or known-hosts file.
ssh_session newClientSession(int fd, const std::string& host, int port, const std::string& user);

// Runs the key exchange and reads the server's host key; nullopt with the reason in error.
std::optional<HostKeyInfo> exchangeKeys(ssh_session session, std::string& error);

} // namespace otterterm::ssh
