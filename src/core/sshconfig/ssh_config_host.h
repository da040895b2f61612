#pragma once

#include "core/sshconfig/ssh_config.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace otterterm::sshconfig {

// One entry of a ProxyJump list: [user@]host[:port], or the same as an ssh:// address.
struct SshJumpAddress {
    std::string host;
    std::optional<std::string> user;
    std::optional<int> port;
    bool operator==(const SshJumpAddress&) const = default;
};
// The entries of a ProxyJump value in order; none when one of them is malformed. "none" gives an
// empty list.
std::optional<std::vector<SshJumpAddress>> parseProxyJump(std::string_view value);

// What the local machine contributes to expansions: %u and %d, and the default user.
struct SshLocalUser {
    std::string name;
    std::string home;
};

// One host as the configuration describes it: name is what was looked up (an alias or an address).
struct SshConfigHost {
    std::string name;
    std::string hostName;
    std::string user;
    int port = 22;
    // Absolute paths with "~" and the %-tokens expanded, in order.
    std::vector<std::string> identityFiles;
    std::vector<SshJumpAddress> proxyJump;
    // Why this host cannot be used as written (a bad port, an unknown %-token, ...).
    std::vector<std::string> problems;
};

// Looks name up as OpenSSH does: every setting takes its first value among the lines that apply
// to name (IdentityFile collects all of them). user and port, when given, take the place of the
// configured ones (as "user@" and ":port" of a ProxyJump entry do).
SshConfigHost resolveSshHost(const SshConfig& config, const std::string& name, const SshLocalUser& local,
                             const std::optional<std::string>& user = std::nullopt,
                             const std::optional<int>& port = std::nullopt);

// A host with the hosts it is reached through, farthest first; each jump host is looked up in the
// configuration too (the first one of a ProxyJump list with its own ProxyJump). user and port,
// when given, take the place of the target's configured ones.
struct SshRoute {
    SshConfigHost target;
    std::vector<SshConfigHost> jumps;
    // Problems of the target and of every jump host, and loops in the chain.
    std::vector<std::string> problems;
};
constexpr int kMaxJumpDepth = 8;
SshRoute resolveSshRoute(const SshConfig& config, const std::string& name, const SshLocalUser& local,
                         const std::optional<std::string>& user = std::nullopt,
                         const std::optional<int>& port = std::nullopt);

// Replaces %c for every letter c of tokens ("%%" is "%"); none on a token not in tokens.
struct SshToken {
    char letter;
    std::string value;
};
std::optional<std::string> expandSshTokens(std::string_view text, const std::vector<SshToken>& tokens);

} // namespace otterterm::sshconfig
