#include "data/backup_service.h"

#include "core/backup_crypto.h"
#include "core/error.h"
#include "core/off_thread.h"
#include "core/private_file.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFile>

namespace otterterm {

namespace {

constexpr qsizetype minPassphraseLength = 8;

std::string utf8(const QString& text) {
    return text.toStdString();
}

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

std::optional<std::string> utf8(const std::optional<QString>& text) {
    return text ? std::optional<std::string>(utf8(*text)) : std::nullopt;
}

std::optional<QString> qt(const std::optional<std::string>& text) {
    return text ? std::optional<QString>(qt(*text)) : std::nullopt;
}

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

QCoro::Task<QString> BackupService::exportBackup(QString passphrase) {
    backup::Contents contents;
    contents.exportedAt =
        utf8(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    const QList<HostGroup> groups = co_await m_groups.getAll();
    for (const HostGroup& group : groups)
        contents.groups.push_back({group.id, utf8(group.name), group.collapsed});
    const QList<Identity> identities = co_await m_identities.getAll();
    for (const Identity& identity : identities) {
        // Awaited one per statement: GCC 12 mishandles co_await inside a braced initialiser.
        const auto secret = co_await m_identities.readSecret(identity.id);
        const auto keyPassphrase = co_await m_identities.readPassphrase(identity.id);
        contents.identities.push_back({identity.id, utf8(identity.label), utf8(identity.kind),
                                       utf8(identity.keyType), utf8(identity.publicKey), utf8(secret),
                                       utf8(keyPassphrase)});
    }
    const QList<Server> servers = co_await m_servers.getAll();
    for (const Server& server : servers) {
        contents.servers.push_back({server.id, utf8(server.label), utf8(server.host), server.port,
                                    utf8(server.username), server.identityId, server.jumpServerId,
                                    server.groupId, server.sortIndex, server.useMosh});
    }
    const QList<Snippet> snippets = co_await m_snippets.getAll();
    for (const Snippet& snippet : snippets)
        contents.snippets.push_back({utf8(snippet.label), utf8(snippet.command)});
    const QMap<QString, QString> settings = co_await m_settings.loadAll();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        contents.settings.emplace_back(utf8(it.key()), utf8(it.value()));

    auto encrypt = [inner = backup::toInnerJson(contents), key = utf8(passphrase)] {
        return BackupCrypto::encrypt(inner, key);
    };
    const std::string envelope = co_await offThread(std::move(encrypt));
    co_return qt(envelope);
}

QCoro::Task<QString> BackupService::importBackup(QString fileText, QString passphrase) {
    auto decrypt = [text = utf8(fileText), key = utf8(passphrase)] {
        return BackupCrypto::decrypt(text, key);
    };
    const std::string inner = co_await offThread(std::move(decrypt));
    backup::Restore restore(inner);
    while (auto step = restore.next()) {
        const std::optional<qint64> newId = co_await apply(std::move(*step));
        if (newId)
            restore.created(*newId);
    }
    co_return qt(restore.summary());
}

QCoro::Task<std::optional<qint64>> BackupService::apply(backup::RestoreStep step) {
    if (auto* group = std::get_if<backup::AddGroup>(&step)) {
        const qint64 id = co_await m_groups.add(qt(group->name));
        if (group->collapsed)
            co_await m_groups.setCollapsed(id, true);
        co_return id;
    }
    if (auto* identity = std::get_if<backup::AddIdentity>(&step)) {
        IdentitiesCompanion row;
        row.label = qt(identity->label);
        row.kind = qt(identity->kind);
        row.keyType = qt(identity->keyType);
        row.publicKey = qt(identity->publicKey);
        const QString secret = qt(identity->secret);
        const std::optional<QString> passphrase = qt(identity->passphrase);
        co_return co_await m_identities.add(row, secret, passphrase);
    }
    if (auto* server = std::get_if<backup::AddServer>(&step)) {
        ServersCompanion row;
        row.label = qt(server->label);
        row.host = qt(server->host);
        row.port = server->port;
        row.username = qt(server->username);
        row.identityId = server->identityId;
        row.groupId = server->groupId;
        row.useMosh = server->useMosh;
        co_return co_await m_servers.add(row);
    }
    if (auto* link = std::get_if<backup::SetJumpServer>(&step)) {
        ServersCompanion row;
        row.jumpServerId = std::optional<qint64>(link->jumpServerId);
        co_await m_servers.update(link->serverId, row);
    } else if (auto* snippet = std::get_if<backup::AddSnippet>(&step)) {
        SnippetsCompanion row;
        row.label = qt(snippet->label);
        row.command = qt(snippet->command);
        co_await m_snippets.add(row);
    } else if (auto* setting = std::get_if<backup::SetSetting>(&step)) {
        co_await m_settings.set(qt(setting->key), qt(setting->value));
    }
    co_return std::nullopt;
}

QString BackupService::suggestedFileName(QDate date) {
    return QStringLiteral("otterterm-backup-") + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".kpbk");
}

std::optional<QString> BackupService::passphraseProblem(const QString& passphrase) {
    if (passphrase.size() < minPassphraseLength)
        return QStringLiteral("Passphrase must be at least 8 characters");
    return std::nullopt;
}

QString BackupService::importFailureMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuthenticationError&) {
        return QStringLiteral("Wrong passphrase");
    } catch (const FormatError& format) {
        return QString::fromUtf8(format.what());
    } catch (...) {
        return QStringLiteral("Import failed: ") + errorText(std::current_exception());
    }
}

QString BackupService::exportFailureMessage(std::exception_ptr error) {
    return QStringLiteral("Backup failed: ") + errorText(error);
}

void writeBackupFile(const QString& path, const QString& text) {
    writePrivateFile(path, text.toUtf8());
}

QString readBackupFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return QString::fromUtf8(file.readAll());
}

} // namespace otterterm
