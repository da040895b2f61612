#pragma once

#include "core/ssh_session.h"
#include "core/sshconfig/ssh_config_host.h"

#include <optional>
#include <string>

namespace otterterm {

// The user's own OpenSSH configuration: ~/.ssh/config, with "~" as $HOME.
struct UserSshConfig {
    static sshconfig::SshLocalUser localUser();
    static sshconfig::SshConfigPlaces places();
    static std::string defaultPath();
    // Reads path and its Include files from disk (blocking: not on the UI thread).
    static sshconfig::SshConfig read(const std::string& path);
};

// The first identity file of a host that exists, and its text; none when the host names none
// that exists (ssh passes over missing ones too).
struct SshConfigKeyFile {
    std::string path;
    std::optional<std::string> text; // none: it could not be used, for the reason in why
    std::string why;
    bool encrypted = false;
};
std::optional<SshConfigKeyFile> readFirstIdentityFile(const sshconfig::SshConfigHost& host);

// A route as a ConnectionSpec, each host with the key of its first identity file. Blocking (reads
// the key files). Throws Error naming the route's problems or an identity file it cannot use.
ConnectionSpec connectionSpecForRoute(const sshconfig::SshRoute& route);

} // namespace otterterm
