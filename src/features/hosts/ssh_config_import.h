#pragma once

#include "core/sshconfig/ssh_config_connection.h"

#include <QCoroTask>
#include <QStringList>
#include <map>
#include <set>
#include <string>

namespace otterterm {

class ServersRepo;
class IdentitiesRepo;
struct Server;
struct Identity;

// What an import did, line by line, for its summary.
struct SshConfigImportSummary {
    QStringList added;
    QStringList skipped; // each with its reason
    QStringList notes;   // lines of the file that were passed over, keys that were not imported
    QString text() const;
};

// A host of the file with its first identity file read.
struct ScannedSshHost {
    sshconfig::SshConfigHost host;
    std::optional<SshConfigKeyFile> key;
};

// Every alias of the file with its route: read off the UI thread, as plain values.
struct SshConfigScan {
    struct Route {
        std::string alias;
        std::vector<std::string> problems;
        std::vector<ScannedSshHost> jumps; // farthest first
        ScannedSshHost target;
    };
    std::vector<std::string> notes;
    std::vector<Route> routes;
};
// Blocking; throws Error when the file itself cannot be read.
SshConfigScan scanSshConfig(const std::string& path);

// Makes a saved host of every alias of an OpenSSH configuration file: its address, user and port,
// an imported key identity for its first identity file, and its ProxyJump chain as saved jump
// hosts (reused when saved already). A host that is saved already (same address, port and user)
// is not added again.
QCoro::Task<SshConfigImportSummary> importSshConfig(ServersRepo& servers, IdentitiesRepo& identities,
                                                    std::string path);

} // namespace otterterm
