#pragma once

#include "core/backup_format.h"
#include "data/repos/host_groups_repo.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"
#include "data/repos/settings_repo.h"
#include "data/repos/snippets_repo.h"

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <exception>
#include <optional>

namespace otterterm {

// Saves everything the app knows into one passphrase-protected text and adds such a text's
// contents back. Key derivation runs on a pool thread; the repositories are called from the
// caller's thread.
class BackupService {
public:
    BackupService(ServersRepo& servers, HostGroupsRepo& groups, IdentitiesRepo& identities,
                  SnippetsRepo& snippets, SettingsRepo& settings)
        : m_servers(servers)
        , m_groups(groups)
        , m_identities(identities)
        , m_snippets(snippets)
        , m_settings(settings) {}

    // The complete file text.
    QCoro::Task<QString> exportBackup(QString passphrase);
    // Adds the file's contents (never replacing or merging rows) and returns the summary. Fails
    // where a value of the wrong type is met; what was added before stays.
    QCoro::Task<QString> importBackup(QString fileText, QString passphrase);

    static QString suggestedFileName(QDate date);
    // "Passphrase must be at least 8 characters" for a passphrase that is too short, else none.
    static std::optional<QString> passphraseProblem(const QString& passphrase);
    // What the user is told about a failed import: the cipher's and the format's own texts, or
    // "Import failed: " and the error's text.
    static QString importFailureMessage(std::exception_ptr error);
    static QString exportFailureMessage(std::exception_ptr error);

private:
    // Runs one write of a restore; the new row's id for steps that add a row.
    QCoro::Task<std::optional<qint64>> apply(backup::RestoreStep step);

    ServersRepo& m_servers;
    HostGroupsRepo& m_groups;
    IdentitiesRepo& m_identities;
    SnippetsRepo& m_snippets;
    SettingsRepo& m_settings;
};

// Writes through a temporary file and a rename; the file is readable by its owner only.
void writeBackupFile(const QString& path, const QString& text);
QString readBackupFile(const QString& path);

} // namespace otterterm
