#include "features/hosts/session_reconnect.h"

namespace otterterm {

namespace {

bool shown(const QPointer<ConnectionContext>& context) {
    return context && context->isShown();
}

QCoro::Task<ConnectionSpec> withPasswordAsked(QPointer<ConnectionContext> context, ConnectionSpec spec) {
    if (!shown(context))
        throw ConnectAborted();
    auto ask = context->askPassword(PasswordPromptModel::forLogin(spec.username, spec.host));
    std::optional<QString> password = co_await ask;
    if (!password)
        throw ConnectAborted();
    spec.password = std::move(password);
    co_return spec;
}

QCoro::Task<ConnectionSpec> asGiven(ConnectionSpec spec) {
    co_return spec;
}

} // namespace

ReconnectSpec quickConnectReconnect(QPointer<ConnectionContext> context, ConnectionSpec spec) {
    if (spec.privateKeyPem)
        return [spec] { return asGiven(spec); };
    spec.password.reset();
    return [context, spec] { return withPasswordAsked(context, spec); };
}

SessionReconnector::SessionReconnector(SshSessionManager& sessions, QPointer<ConnectionContext> context,
                                       std::function<bool()> autoInstallImageHelper,
                                       std::function<AgentSettings()> agentSettings, QObject* parent)
    : QObject(parent)
    , m_sessions(sessions)
    , m_context(std::move(context))
    , m_autoInstallImageHelper(std::move(autoInstallImageHelper))
    , m_agentSettings(std::move(agentSettings)) {}

QCoro::Task<> SessionReconnector::reconnect(QPointer<SshSession> session) {
    if (!session || session->state() != SessionState::disconnected || !session->reconnectSpec() ||
        m_pending.contains(session->id()))
        co_return;
    const QString id = session->id();
    m_pending.insert(id);
    QPointer<SessionReconnector> self(this);
    const ReconnectSpec make = session->reconnectSpec();
    std::optional<ConnectionSpec> spec;
    try {
        auto build = make();
        spec = co_await build;
    } catch (const AbortedError&) {
    } catch (const std::exception& error) {
        if (shown(m_context))
            m_context->showMessage(QStringLiteral("Failed to connect: ") + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    m_pending.remove(id);
    if (spec && session && shown(m_context)) {
        const bool autoInstall = m_autoInstallImageHelper && m_autoInstallImageHelper();
        if (m_agentSettings)
            m_agentSettings().applyTo(*spec);
        reopenSession(m_context, m_sessions, session, *spec, autoInstall);
    }
}

} // namespace otterterm
