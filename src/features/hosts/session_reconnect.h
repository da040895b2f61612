#pragma once

#include "core/ssh_session.h"
#include "features/hosts/connection_flow.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

namespace otterterm {

// "Reconnect" of a quick-connect session: its password is asked again. A pasted private key cannot
// be asked for again, so it stays with the tab until the tab is closed.
ReconnectSpec quickConnectReconnect(QPointer<ConnectionContext> context, ConnectionSpec spec);

// Reconnects disconnected tabs in place, one attempt per tab at a time: makes the tab's connection
// settings again (with the agent settings of now) and replaces its session. A failure before the new session
// starts is shown as "Failed to connect: " and leaves the tab disconnected.
class SessionReconnector : public QObject {
    Q_OBJECT
public:
    SessionReconnector(SshSessionManager& sessions, QPointer<ConnectionContext> context,
                       std::function<bool()> autoInstallImageHelper,
                       std::function<AgentSettings()> agentSettings = {}, QObject* parent = nullptr);

    QCoro::Task<> reconnect(QPointer<SshSession> session);

private:
    SshSessionManager& m_sessions;
    QPointer<ConnectionContext> m_context;
    std::function<bool()> m_autoInstallImageHelper;
    std::function<AgentSettings()> m_agentSettings;
    QSet<QString> m_pending; // ids of the sessions being reconnected
};

} // namespace otterterm
