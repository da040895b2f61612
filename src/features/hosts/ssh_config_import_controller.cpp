/*
 * Runs one ssh-config import at a time. importFromSshConfig marks the controller running and
 * starts run, which awaits importSshConfig with the service repos and the path from the configPath
 * callback. It then either opens the summary text or passes the error text to showMessage, and
 * emits changed and finished.
 */
#include "features/hosts/ssh_config_import_controller.h"

#include "features/hosts/ssh_config_import.h"

#include <QPointer>

namespace otterterm {

SshConfigImportController::SshConfigImportController(HostsServices services,
                                                     std::function<std::string()> configPath, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_configPath(std::move(configPath)) {}

void SshConfigImportController::importFromSshConfig() {
    if (m_running)
        return;
    m_running = true;
    emit changed();
    run();
}

void SshConfigImportController::closeSummary() {
    if (!m_summaryOpen)
        return;
    m_summaryOpen = false;
    emit changed();
}

QCoro::Task<> SshConfigImportController::run() {
    QPointer<SshConfigImportController> guard(this);
    std::optional<SshConfigImportSummary> summary;
    QString failure;
    try {
        auto import = importSshConfig(m_services.servers, m_services.identities, m_configPath());
        summary = co_await import;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // If the controller was destroyed during the await, no member is touched and no signal is
    // sent.
    if (!guard)
        co_return;
    m_running = false;
    if (summary) {
        m_summaryText = summary->text();
        m_summaryOpen = true;
    } else if (m_services.showMessage) {
        m_services.showMessage(QStringLiteral("Import failed: ") + failure);
    }
    emit changed();
    emit finished();
}

} // namespace otterterm
