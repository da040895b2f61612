#pragma once

#include "core/run_blocking.h"
#include "core/secret_store.h"
#include "data/repos/host_groups_repo.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"
#include "data/repos/settings_repo.h"
#include "data/repos/snippets_repo.h"

#include <QMap>
#include <QStringList>

namespace otterterm::test {

// The repositories of one app database, as the backup sees them.
struct LibraryRepos {
    ServersRepo& servers;
    HostGroupsRepo& groups;
    IdentitiesRepo& identities;
    SnippetsRepo& snippets;
    SettingsRepo& settings;
    SecretStore& secrets;
};

// Everything the repositories hold, one line per row, with references written as the referenced
// row's name instead of its id, so two databases with the same contents compare equal whatever
// ids they handed out.
inline QStringList repoSnapshot(const LibraryRepos& repos) {
    auto& [servers, groups, identities, snippets, settings, secrets] = repos;
    QStringList lines;
    QMap<qint64, QString> groupNames, identityLabels, hostLabels;
    for (const HostGroup& group : runBlocking(groups.getAll())) {
        groupNames.insert(group.id, group.name);
        lines << QStringLiteral("group %1 #%2%3")
                     .arg(group.name)
                     .arg(group.sortIndex)
                     .arg(group.collapsed ? " collapsed" : "");
    }
    for (const Identity& identity : runBlocking(identities.getAll())) {
        identityLabels.insert(identity.id, identity.label);
        lines << QStringLiteral("identity %1 %2 %3 %4 secret=%5 passphrase=%6")
                     .arg(identity.label, identity.kind, identity.keyType.value_or("-"),
                          identity.publicKey.value_or("-"),
                          runBlocking(identities.readSecret(identity.id)).value_or("-"),
                          runBlocking(identities.readPassphrase(identity.id)).value_or("-"));
    }
    const QList<Server> hosts = runBlocking(servers.getAll());
    for (const Server& host : hosts)
        hostLabels.insert(host.id, host.label);
    const auto nameOf = [](const QMap<qint64, QString>& names, std::optional<qint64> id) {
        return id ? names.value(*id, QStringLiteral("missing %1").arg(*id)) : QStringLiteral("-");
    };
    for (const Server& host : hosts) {
        lines << QStringLiteral("host %1 %2@%3:%4 identity=%5 jump=%6 group=%7 #%8%9")
                     .arg(host.label, host.username, host.host)
                     .arg(host.port)
                     .arg(nameOf(identityLabels, host.identityId), nameOf(hostLabels, host.jumpServerId),
                          nameOf(groupNames, host.groupId))
                     .arg(host.sortIndex)
                     .arg(host.useMosh ? " mosh" : "");
    }
    for (const Snippet& snippet : runBlocking(snippets.getAll()))
        lines << QStringLiteral("snippet %1: %2").arg(snippet.label, snippet.command);
    const QMap<QString, QString> values = runBlocking(settings.loadAll());
    for (auto it = values.begin(); it != values.end(); ++it)
        lines << QStringLiteral("setting %1=%2").arg(it.key(), it.value());
    lines.sort();
    return lines;
}

// A small library with every kind of row: groups (one collapsed), identities of each kind (one whose
// secret has gone missing), hosts with a jump host, a dangling jump host and a host without a
// group, snippets and settings. Rows added and removed first make the ids start above 1.
inline void fillSampleLibrary(const LibraryRepos& repos) {
    auto& [servers, groups, identities, snippets, settings, secrets] = repos;
    const auto host = [&](const QString& label, int port, std::optional<qint64> identity,
                          std::optional<qint64> group, bool mosh) {
        ServersCompanion row;
        row.label = label;
        row.host = label + ".example";
        row.port = port;
        row.username = "admin";
        row.identityId = identity;
        row.groupId = group;
        row.useMosh = mosh;
        return runBlocking(servers.add(row));
    };
    const auto identity = [&](const QString& label, const QString& kind, std::optional<QString> keyType,
                              std::optional<QString> publicKey, const QString& secret,
                              std::optional<QString> passphrase = {}) {
        IdentitiesCompanion row;
        row.label = label;
        row.kind = kind;
        row.keyType = keyType;
        row.publicKey = publicKey;
        return runBlocking(identities.add(row, secret, passphrase));
    };
    runBlocking(groups.remove(runBlocking(groups.add("gone"))));
    runBlocking(identities.remove(identity("gone", "password", {}, {}, "x")));
    const qint64 goneHost = host("gone", 22, {}, {}, false);
    runBlocking(servers.remove(goneHost));

    const qint64 prod = runBlocking(groups.add("prod"));
    runBlocking(groups.setCollapsed(prod, true));
    const qint64 lab = runBlocking(groups.add("lab"));
    const qint64 deploy =
        identity("deploy key", "key", QString("ed25519"), QString("ssh-ed25519 AAAAC3Nz deploy"),
                 "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbg==\n-----END OPENSSH PRIVATE KEY-----\n");
    const qint64 imported =
        identity("imported", "key", QString("imported"), {}, "PEM TEXT", QString::fromUtf8("pass phrase ✓"));
    const qint64 password = identity("root password", "password", {}, {}, "hunter2");
    const qint64 lost = identity("lost", "key", QString("imported"), {}, "gone soon");
    runBlocking(secrets.remove(SecretKeys::identitySecret(lost)));

    const qint64 bastion = host("bastion", 22, deploy, prod, false);
    const qint64 web = host("web", 2222, imported, prod, true);
    const qint64 db = host("db", 22, lost, {}, false);
    host("lab box", 22, password, lab, false);
    ServersCompanion viaBastion;
    viaBastion.jumpServerId = std::optional<qint64>(bastion);
    runBlocking(servers.update(web, viaBastion));
    ServersCompanion viaGone;
    viaGone.jumpServerId = std::optional<qint64>(goneHost);
    runBlocking(servers.update(db, viaGone));

    SnippetsCompanion disk;
    disk.label = "disk";
    disk.command = "df -h";
    runBlocking(snippets.add(disk));
    SnippetsCompanion multi;
    multi.label = "multi";
    multi.command = "cd /tmp\nls";
    runBlocking(snippets.add(multi));
    runBlocking(settings.set("themeMode", "light"));
    runBlocking(settings.set("crashReports", "true"));
    runBlocking(settings.set("futureKey", "kept as is"));
}

// The snapshot of an empty database after restoring a backup of the sample library: the identity
// without a secret and the dangling jump host are gone, indexes are dense again.
inline QStringList sampleLibraryRestored() {
    QStringList lines{
        "group prod #0 collapsed",
        "group lab #1",
        "identity deploy key key ed25519 ssh-ed25519 AAAAC3Nz deploy secret=-----BEGIN OPENSSH PRIVATE "
        "KEY-----\nb3Blbg==\n-----END OPENSSH PRIVATE KEY-----\n passphrase=-",
        QString::fromUtf8("identity imported key imported - secret=PEM TEXT passphrase=pass phrase ✓"),
        "identity root password password - - secret=hunter2 passphrase=-",
        "host bastion admin@bastion.example:22 identity=deploy key jump=- group=prod #0",
        "host web admin@web.example:2222 identity=imported jump=bastion group=prod #1 mosh",
        "host db admin@db.example:22 identity=- jump=- group=- #0",
        "host lab box admin@lab box.example:22 identity=root password jump=- group=lab #0",
        "snippet disk: df -h",
        "snippet multi: cd /tmp\nls",
        "setting crashReports=true",
        "setting futureKey=kept as is",
        "setting themeMode=light",
    };
    lines.sort();
    return lines;
}

} // namespace otterterm::test
