#include "features/hosts/ssh_config_import.h"

#include "core/error.h"
#include "core/off_thread.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"

namespace otterterm {

using namespace sshconfig;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A path (or a note that starts with one) as the user writes it, with "~" for the home directory.
QString shownPath(const std::string& path) {
    const std::string home = UserSshConfig::localUser().home;
    if (!home.empty() && path.starts_with(home + "/"))
        return QStringLiteral("~") + qs(path.substr(home.size()));
    return qs(path);
}

ScannedSshHost scanned(SshConfigHost host) {
    ScannedSshHost result{std::move(host), std::nullopt};
    result.key = readFirstIdentityFile(result.host);
    return result;
}

QString address(const SshConfigHost& host) {
    return qs(host.user) + QLatin1Char('@') + qs(host.hostName) + QLatin1Char(':') +
           QString::number(host.port);
}

bool sameAddress(const Server& server, const SshConfigHost& host) {
    return server.host == qs(host.hostName) && server.port == host.port && server.username == qs(host.user);
}

// Adds the hosts of one scan, keeping what it met so that hosts and keys shared by several routes
// are made once.
class SshConfigImport {
public:
    SshConfigImport(ServersRepo& servers, IdentitiesRepo& identities)
        : m_servers(servers)
        , m_identities(identities) {}

    QCoro::Task<SshConfigImportSummary> run(SshConfigScan scan) {
        for (const std::string& note : scan.notes)
            m_summary.notes << shownPath(note);
        auto servers = m_servers.getAll();
        m_saved = co_await servers;
        auto identities = m_identities.getAll();
        m_knownIdentities = co_await identities;
        for (const SshConfigScan::Route& route : scan.routes) {
            const QString alias = qs(route.alias);
            if (!route.problems.empty()) {
                // Problems name the host they belong to, which may be one of the jump hosts.
                const QString problem = qs(route.problems.front());
                const QString prefix = alias + QStringLiteral(": ");
                m_summary.skipped << (problem.startsWith(prefix) ? problem : prefix + problem);
                continue;
            }
            if (const Server* saved = savedWith(route.target.host)) {
                if (!m_added.contains(saved->id))
                    m_summary.skipped
                        << alias + QStringLiteral(": already saved as \"") + saved->label + QLatin1Char('"');
                continue;
            }
            try {
                std::optional<qint64> jumpId;
                for (const ScannedSshHost& hop : route.jumps) {
                    auto jumpHost = hostFor(hop, jumpId);
                    jumpId = co_await jumpHost;
                }
                auto target = add(route.target, alias, jumpId);
                co_await target;
            } catch (const std::exception& error) {
                m_summary.skipped << alias + QStringLiteral(": ") + QString::fromUtf8(error.what());
            }
        }
        co_return m_summary;
    }

private:
    const Server* savedWith(const SshConfigHost& host) const {
        for (const Server& server : m_saved) {
            if (sameAddress(server, host))
                return &server;
        }
        return nullptr;
    }

    // Coroutines here take texts by value and hosts by reference into the scan that run() keeps.
    // A jump host: the saved one with its address, or a new one.
    QCoro::Task<qint64> hostFor(const ScannedSshHost& hop, std::optional<qint64> jumpId) {
        if (const Server* saved = savedWith(hop.host)) {
            if (saved->jumpServerId != jumpId)
                m_summary.notes << QStringLiteral("Jump host \"") + saved->label +
                                       QStringLiteral("\" was saved already with another jump host; it is "
                                                      "used as saved");
            co_return saved->id;
        }
        auto added = add(hop, qs(hop.host.name), jumpId);
        co_return co_await added;
    }

    QCoro::Task<qint64> add(const ScannedSshHost& scannedHost, QString label, std::optional<qint64> jumpId) {
        const SshConfigHost& host = scannedHost.host;
        ServersCompanion row;
        row.label = label;
        row.host = qs(host.hostName);
        row.port = host.port;
        row.username = qs(host.user);
        auto identity = identityFor(scannedHost, label);
        row.identityId = co_await identity;
        row.jumpServerId = jumpId;
        row.groupId = std::optional<qint64>();
        auto insert = m_servers.add(row);
        const qint64 id = co_await insert;
        Server saved;
        saved.id = id;
        saved.label = label;
        saved.host = row.host.value();
        saved.port = host.port;
        saved.username = row.username.value();
        saved.identityId = row.identityId.value();
        saved.jumpServerId = jumpId;
        m_saved << saved;
        m_added.insert(id);
        m_summary.added << label + QStringLiteral(" — ") + address(host);
        co_return id;
    }

    // The key identity of a host's identity file: made once per file, or an imported one of
    // an earlier import with the same label and key. None when the file cannot be imported.
    QCoro::Task<std::optional<qint64>> identityFor(const ScannedSshHost& host, const QString& hostLabel) {
        if (!host.key)
            co_return std::nullopt;
        const SshConfigKeyFile& key = *host.key;
        const QString label = shownPath(key.path);
        if (!key.text) {
            notKey(hostLabel, label, qs(key.why));
            co_return std::nullopt;
        }
        // We have no passphrase for it, and a stored key without one could never log in.
        if (key.encrypted) {
            notKey(hostLabel, label,
                   QStringLiteral("it is protected by a passphrase; import it under Identities with its "
                                  "passphrase and choose it in the host's editor"));
            co_return std::nullopt;
        }
        if (const auto it = m_identityByPath.find(key.path); it != m_identityByPath.end())
            co_return it->second;
        const QString secret = qs(*key.text);
        for (const Identity& identity : m_knownIdentities) {
            if (identity.label != label || identity.kind != QLatin1String("key"))
                continue;
            auto stored = m_identities.readSecret(identity.id);
            if (co_await stored == secret) {
                m_identityByPath[key.path] = identity.id;
                co_return identity.id;
            }
        }
        IdentitiesCompanion row;
        row.label = label;
        row.kind = QStringLiteral("key");
        row.keyType = std::optional<QString>(QStringLiteral("imported"));
        row.publicKey = std::optional<QString>();
        auto insert = m_identities.add(row, secret);
        const qint64 id = co_await insert;
        m_identityByPath[key.path] = id;
        co_return id;
    }

    void notKey(const QString& hostLabel, const QString& keyLabel, const QString& why) {
        m_summary.notes << hostLabel + QStringLiteral(": key ") + keyLabel +
                               QStringLiteral(" not imported: ") + why;
    }

    ServersRepo& m_servers;
    IdentitiesRepo& m_identities;
    SshConfigImportSummary m_summary;
    QList<Server> m_saved;
    QList<Identity> m_knownIdentities;
    std::set<qint64> m_added;
    std::map<std::string, qint64> m_identityByPath;
};

} // namespace

QString SshConfigImportSummary::text() const {
    QStringList lines;
    auto section = [&](const QString& title, const QStringList& items) {
        if (items.isEmpty())
            return;
        if (!lines.isEmpty())
            lines << QString();
        lines << title;
        for (const QString& item : items)
            lines << QStringLiteral("• ") + item;
    };
    if (added.isEmpty() && skipped.isEmpty())
        lines << QStringLiteral("No hosts found.");
    section(QStringLiteral("Added:"), added);
    section(QStringLiteral("Skipped:"), skipped);
    section(QStringLiteral("Notes:"), notes);
    return lines.join(QLatin1Char('\n'));
}

SshConfigScan scanSshConfig(const std::string& path) {
    const SshConfig config = UserSshConfig::read(path);
    if (config.error)
        throw Error(*config.error);
    SshConfigScan scan;
    scan.notes = config.notes;
    const SshLocalUser local = UserSshConfig::localUser();
    for (const std::string& alias : config.aliases()) {
        SshRoute route = resolveSshRoute(config, alias, local);
        SshConfigScan::Route scannedRoute{alias, route.problems, {}, scanned(route.target)};
        for (SshConfigHost& hop : route.jumps)
            scannedRoute.jumps.push_back(scanned(std::move(hop)));
        scan.routes.push_back(std::move(scannedRoute));
    }
    return scan;
}

QCoro::Task<SshConfigImportSummary> importSshConfig(ServersRepo& servers, IdentitiesRepo& identities,
                                                    std::string path) {
    // Named tasks: GCC 12 frees a temporary in a co_await expression twice.
    auto read = offThread([path] { return scanSshConfig(path); });
    SshConfigScan scan = co_await read;
    SshConfigImport import(servers, identities);
    auto run = import.run(std::move(scan));
    co_return co_await run;
}

} // namespace otterterm
