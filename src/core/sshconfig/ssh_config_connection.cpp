#include "core/sshconfig/ssh_config_connection.h"

#include "core/error.h"
#include "core/ssh/key_text.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace otterterm {

using namespace sshconfig;

SshLocalUser UserSshConfig::localUser() {
    SshLocalUser local;
    // The reentrant form: this runs on pool threads too.
    passwd entry{};
    passwd* account = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &account) == 0 && account) {
        local.name = account->pw_name;
        local.home = account->pw_dir;
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        local.home = home;
    return local;
}

SshConfigPlaces UserSshConfig::places() {
    const std::string home = localUser().home;
    return {home, home + "/.ssh"};
}

std::string UserSshConfig::defaultPath() {
    return places().configDir + "/config";
}

SshConfig UserSshConfig::read(const std::string& path) {
    SshConfigDiskFiles files;
    return readSshConfig(path, places(), files);
}

std::optional<SshConfigKeyFile> readFirstIdentityFile(const SshConfigHost& host) {
    SshConfigDiskFiles files;
    for (const std::string& path : host.identityFiles) {
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored))
            continue;
        std::string why;
        std::optional<std::string> text = files.read(path, why);
        SshConfigKeyFile key{path, std::move(text), why};
        if (key.text) {
            const std::vector<std::string> blocks = ssh::splitPemBlocks(*key.text);
            if (blocks.empty()) {
                key.text.reset();
                key.why = "not a private key";
            } else {
                key.encrypted = ssh::isEncryptedKeyBlock(blocks.front());
            }
        }
        return key;
    }
    return std::nullopt;
}

namespace {

ConnectionSpec specForHost(const SshConfigHost& host) {
    ConnectionSpec spec;
    spec.host = QString::fromStdString(host.hostName);
    spec.port = host.port;
    spec.username = QString::fromStdString(host.user);
    if (const std::optional<SshConfigKeyFile> key = readFirstIdentityFile(host)) {
        if (!key->text)
            throw Error("Cannot use the identity file " + key->path + " of " + host.name + ": " + key->why);
        spec.privateKeyPem = QString::fromStdString(*key->text);
    }
    return spec;
}

} // namespace

ConnectionSpec connectionSpecForRoute(const SshRoute& route) {
    if (!route.problems.empty()) {
        std::string text = route.problems.front();
        for (size_t i = 1; i < route.problems.size(); ++i)
            text += "; " + route.problems[i];
        throw Error(text);
    }
    ConnectionSpec spec = specForHost(route.target);
    for (const SshConfigHost& hop : route.jumps)
        spec.jumps.push_back(specForHost(hop));
    return spec;
}

} // namespace otterterm
