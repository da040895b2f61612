#pragma once

#include "features/hosts/hosts_services.h"

#include <QObject>
#include <functional>
#include <string>

namespace otterterm {

// "Import from ~/.ssh/config" of the hosts list: runs the import and shows its summary.
class SshConfigImportController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool summaryOpen READ summaryOpen NOTIFY changed)
    Q_PROPERTY(QString summaryTitle READ summaryTitle CONSTANT)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
public:
    // configPath: the file to read (~/.ssh/config in the app).
    SshConfigImportController(HostsServices services, std::function<std::string()> configPath,
                              QObject* parent = nullptr);

    // Starts an import unless one is running; a failure is a short message, the end the summary.
    Q_INVOKABLE void importFromSshConfig();
    Q_INVOKABLE void closeSummary();

    bool running() const { return m_running; }
    bool summaryOpen() const { return m_summaryOpen; }
    QString summaryTitle() const { return QStringLiteral("Import from ~/.ssh/config"); }
    const QString& summaryText() const { return m_summaryText; }

signals:
    void changed();
    // The import has ended, with a summary or a message.
    void finished();

private:
    QCoro::Task<> run();

    HostsServices m_services;
    std::function<std::string()> m_configPath;
    bool m_running = false;
    bool m_summaryOpen = false;
    QString m_summaryText;
};

} // namespace otterterm
