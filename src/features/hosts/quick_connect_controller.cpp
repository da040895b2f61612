#include "features/hosts/quick_connect_controller.h"

#include "core/off_thread.h"
#include "core/sshconfig/ssh_config_connection.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"
#include "features/hosts/session_reconnect.h"
#include "features/prompts/field_checks.h"

namespace otterterm {

QCoro::Task<qint64> saveAsHost(ConnectResult result, ServersRepo& servers, IdentitiesRepo& identities) {
    const ConnectionSpec& spec = result.spec;
    const QString label = result.saveLabel.value_or(QString());
    std::optional<qint64> identityId;
    if (spec.privateKeyPem) {
        IdentitiesCompanion row;
        row.label = label + QStringLiteral(" key");
        row.kind = QStringLiteral("key");
        row.keyType = std::optional<QString>(QStringLiteral("imported"));
        row.publicKey = std::optional<QString>();
        auto add = identities.add(row, *spec.privateKeyPem, spec.passphrase);
        identityId = co_await add;
    } else if (spec.password && !spec.password->isEmpty()) {
        IdentitiesCompanion row;
        row.label = label + QStringLiteral(" password");
        row.kind = QStringLiteral("password");
        row.keyType = std::optional<QString>();
        row.publicKey = std::optional<QString>();
        auto add = identities.add(row, *spec.password);
        identityId = co_await add;
    }
    ServersCompanion host;
    host.label = label;
    host.host = spec.host;
    host.port = spec.port;
    host.username = spec.username;
    host.identityId = identityId;
    host.jumpServerId = std::optional<qint64>();
    host.groupId = std::optional<qint64>();
    auto add = servers.add(host);
    co_return co_await add;
}

QuickConnectController::QuickConnectController(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {}

void QuickConnectController::set(QString& field, const QString& text) {
    if (field == text)
        return;
    field = text;
    emit changed();
}

void QuickConnectController::setUseKey(bool on) {
    if (on == m_useKey)
        return;
    m_useKey = on;
    emit changed();
}

void QuickConnectController::setSaveHost(bool on) {
    if (on == m_saveHost)
        return;
    m_saveHost = on;
    emit changed();
}

void QuickConnectController::clearSecrets() {
    m_host.clear();
    m_port = QStringLiteral("22");
    m_username.clear();
    m_useKey = false;
    m_password.clear();
    m_privateKey.clear();
    m_passphrase.clear();
    m_saveHost = false;
    m_hostLabel.clear();
    m_hostError.clear();
    m_portError.clear();
    m_usernameError.clear();
    m_privateKeyError.clear();
    m_hostLabelError.clear();
}

void QuickConnectController::openConnectDialog() {
    clearSecrets();
    m_open = true;
    emit changed();
    if (m_services.sshConfigPath)
        runDetached(loadSshConfig(), "reading ~/.ssh/config");
}

QCoro::Task<> QuickConnectController::loadSshConfig() {
    QPointer<QuickConnectController> guard(this);
    auto read = offThread([path = m_services.sshConfigPath()] {
        return std::make_shared<const sshconfig::SshConfig>(UserSshConfig::read(path));
    });
    std::shared_ptr<const sshconfig::SshConfig> config = co_await read;
    if (guard)
        m_sshConfig = std::move(config);
}

QCoro::Task<ConnectionSpec> QuickConnectController::specForAlias(ConnectResult result) {
    const ConnectionSpec& typed = result.spec;
    // A typed user name, or a port other than the field's default, takes the place of the file's.
    const std::optional<std::string> user =
        typed.username.isEmpty() ? std::nullopt : std::optional(typed.username.toStdString());
    const std::optional<int> port = typed.port == 22 ? std::nullopt : std::optional(typed.port);
    auto complete =
        offThread([config = m_sshConfig, alias = result.sshConfigAlias->toStdString(), user, port] {
            return connectionSpecForRoute(
                sshconfig::resolveSshRoute(*config, alias, UserSshConfig::localUser(), user, port));
        });
    ConnectionSpec spec = co_await complete;
    spec.password = typed.password;
    if (typed.privateKeyPem) {
        spec.privateKeyPem = typed.privateKeyPem;
        spec.passphrase = typed.passphrase;
    }
    co_return spec;
}

void QuickConnectController::cancel() {
    if (!m_open)
        return;
    m_open = false;
    clearSecrets();
    emit changed();
}

std::optional<ConnectResult> QuickConnectController::checkedResult() {
    const bool alias = m_sshConfig && m_sshConfig->hasAlias(m_host.trimmed().toStdString());
    m_hostError = requiredError(m_host);
    m_portError = validatePort(m_port);
    m_usernameError = alias ? QString() : requiredError(m_username);
    m_privateKeyError = m_useKey ? requiredError(m_privateKey) : QString();
    m_hostLabelError = m_saveHost ? requiredError(m_hostLabel) : QString();
    emit changed();
    if (!m_hostError.isEmpty() || !m_portError.isEmpty() || !m_usernameError.isEmpty() ||
        !m_privateKeyError.isEmpty() || !m_hostLabelError.isEmpty())
        return std::nullopt;

    ConnectResult result;
    result.spec.host = m_host.trimmed();
    result.spec.port = *parsePort(m_port);
    result.spec.username = m_username.trimmed();
    if (m_useKey) {
        result.spec.privateKeyPem = m_privateKey.trimmed();
        if (!m_passphrase.isEmpty())
            result.spec.passphrase = m_passphrase;
    } else {
        result.spec.password = m_password;
    }
    result.spec.useMosh = false;
    if (m_saveHost)
        result.saveLabel = m_hostLabel.trimmed();
    if (alias)
        result.sshConfigAlias = result.spec.host;
    return result;
}

void QuickConnectController::connectNow() {
    if (!m_open)
        return;
    std::optional<ConnectResult> result = checkedResult();
    if (!result)
        return;
    m_open = false;
    clearSecrets();
    emit changed();
    runDetached(finish(std::move(*result)), "quick connect");
}

bool QuickConnectController::homeShown() const {
    return m_services.home && m_services.home->isShown();
}

QCoro::Task<> QuickConnectController::finish(ConnectResult result) {
    QPointer<QuickConnectController> guard(this);
    if (!homeShown()) {
        emit finished();
        co_return;
    }
    if (result.sshConfigAlias) {
        try {
            auto complete = specForAlias(result);
            result.spec = co_await complete;
        } catch (const std::exception& error) {
            if (guard && homeShown() && m_services.hosts.showMessage)
                m_services.hosts.showMessage(QStringLiteral("Failed to connect: ") +
                                             QString::fromUtf8(error.what()));
            if (guard)
                emit finished();
            co_return;
        }
        if (!guard)
            co_return;
    }
    std::optional<qint64> savedId;
    if (result.saveLabel) {
        try {
            auto save = saveAsHost(result, m_services.hosts.servers, m_services.hosts.identities);
            savedId = co_await save;
        } catch (const std::exception& error) {
            if (guard && homeShown() && m_services.hosts.showMessage)
                m_services.hosts.showMessage(QStringLiteral("Failed to save host: ") +
                                             QString::fromUtf8(error.what()));
        }
    }
    if (!guard)
        co_return;
    if (homeShown()) {
        if (m_services.hideHostList)
            m_services.hideHostList();
        const bool autoInstall = m_services.autoInstallImageHelper && m_services.autoInstallImageHelper();
        if (m_services.agentSettings)
            m_services.agentSettings().applyTo(result.spec);
        SshSession* session = openSession(m_services.home, m_services.sessions, result.spec, autoInstall);
        // A saved host reconnects like one opened from the list, with its secrets from the store.
        session->setReconnectSpec(savedId ? savedHostReconnect(m_services.home, m_services.hosts.servers,
                                                               m_services.hosts.identities, *savedId)
                                          : quickConnectReconnect(m_services.home, result.spec));
    }
    emit finished();
}

} // namespace otterterm
