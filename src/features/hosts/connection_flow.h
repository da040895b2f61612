#pragma once

#include "core/error.h"
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "data/db/records.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace otterterm {

class ServersRepo;
class IdentitiesRepo;

// The user cancelled or the screen went away: the flow stops quietly.
class ConnectAborted : public AbortedError {
public:
    ConnectAborted()
        : AbortedError("connection aborted") {}
};

// A host that cannot be turned into a connection (a cycle in its jump chain); the text is shown.
class ConnectArgumentError : public Error {
public:
    using Error::Error;
};

// The password dialog's content.
struct PasswordPromptModel {
    QString title; // "Password for user@host"
    QString fieldLabel = QStringLiteral("Password");
    QString cancelLabel = QStringLiteral("Cancel");
    QString confirmLabel = QStringLiteral("Connect");
    bool closesOnOutsideClick = true; // answers none

    static PasswordPromptModel forServer(const Server& server);
    static PasswordPromptModel forLogin(const QString& username, const QString& host);
};

// The host-key dialog's content.
struct HostKeyPromptModel {
    bool changed = false;
    QString icon;    // "warning" (red) when changed, else "key"
    QString title;   // "HOST KEY CHANGED!" or "Unknown host"
    QString warning; // only when changed, shown in red
    QString address; // host ":" port
    QString keyType;
    QString fingerprint;
    QString rejectLabel = QStringLiteral("Reject");
    QString acceptLabel; // "Accept anyway" when changed, else "Accept"
    bool closesOnOutsideClick = false;

    static HostKeyPromptModel make(const QString& host, int port, const QString& keyType,
                                   const QString& fingerprint, HostKeyStatus status);
};

// The dialog of a keyboard-interactive round: the server's questions, each answered in its own field.
struct LoginQuestionsPromptModel {
    struct Question {
        QString text;
        bool echo = false; // false: an obscured field
    };
    QString title;       // "Login to user@host:port"
    QString name;        // the server's name for the round; may be empty
    QString instruction; // may be empty
    QList<Question> questions;
    QString cancelLabel = QStringLiteral("Cancel");
    QString confirmLabel = QStringLiteral("Continue");
    bool closesOnOutsideClick = false;

    // The server's texts lose their control characters (line breaks stay).
    static LoginQuestionsPromptModel make(const QString& host, int port, const QString& username,
                                          const ssh::KbdInteractiveRound& round);
};

// The screen a connection starts from: its dialogs, its message bar, and whether it is still shown.
// Implemented by the screens (QML-backed) and by test doubles.
class ConnectionContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isShown() const = 0;
    virtual void showMessage(const QString& text) = 0;
    // The typed password, or none when cancelled or dismissed.
    virtual QCoro::Task<std::optional<QString>> askPassword(PasswordPromptModel model) = 0;
    // True when accepted; a dialog closed without an answer counts as false. A question whose
    // owner (the session that asks) goes away is dropped and counts as false too.
    virtual QCoro::Task<bool> askHostKey(HostKeyPromptModel model, QObject* owner) = 0;
    // The answers in order, or none when cancelled; dropped with its owner like a host-key question.
    virtual QCoro::Task<std::optional<QStringList>> askLoginQuestions(LoginQuestionsPromptModel model,
                                                                      QObject* owner) = 0;
};

// The ssh-agent settings, as a new session takes them.
struct AgentSettings {
    bool use = false;
    bool forward = false;

    void applyTo(ConnectionSpec& spec) const {
        spec.useAgent = use;
        spec.forwardAgent = forward;
    }
};

// The services the flow uses, taken from the service container by the caller.
struct ConnectionServices {
    ServersRepo& servers;
    IdentitiesRepo& identities;
    SshSessionManager& sessions;
    std::function<bool()> autoInstallImageHelper; // the setting's current value
    std::function<AgentSettings()> agentSettings; // their current values
};

// Opens a session for a saved host: builds its connection settings (asking for a password when the
// host has no identity), marks the host as used and opens the session without waiting for the connection.
QCoro::Task<> connectToServer(QPointer<ConnectionContext> context, ConnectionServices services,
                              Server server);

// The connection settings of a saved host with its jump chain flattened, farthest hop first. Throws
// ConnectAborted or ConnectArgumentError (cycle); errors of the repositories pass through.
QCoro::Task<ConnectionSpec> specForServer(QPointer<ConnectionContext> context, ServersRepo& servers,
                                          IdentitiesRepo& identities, Server server,
                                          bool allowPasswordPrompt = true,
                                          std::shared_ptr<QSet<qint64>> seen = nullptr);

QCoro::Task<std::optional<QString>> promptPassword(QPointer<ConnectionContext> context, Server server);

// The host-key prompt that sessions call; false at once when the screen is gone. The question
// belongs to owner, when given.
QCoro::Task<bool> promptHostKey(QPointer<ConnectionContext> context, QString host, int port, QString keyType,
                                QString fingerprint, HostKeyStatus status, QObject* owner = nullptr);

// The keyboard-interactive prompt that sessions call; none (the login is cancelled) at once when the
// screen is gone. The question belongs to owner, when given.
QCoro::Task<std::optional<QStringList>> promptLoginQuestions(QPointer<ConnectionContext> context,
                                                             QString host, int port, QString username,
                                                             ssh::KbdInteractiveRound round,
                                                             QObject* owner = nullptr);

// Opens a session whose host keys and login questions are asked on this screen; its questions go
// with its tab.
SshSession* openSession(QPointer<ConnectionContext> context, SshSessionManager& sessions,
                        const ConnectionSpec& spec, bool autoInstallImageHelper);
// The same in the tab of a disconnected session, which it replaces; null when that tab is gone.
SshSession* reopenSession(QPointer<ConnectionContext> context, SshSessionManager& sessions, SshSession* ended,
                          const ConnectionSpec& spec, bool autoInstallImageHelper);

// "Reconnect" of a saved host: read again by id, its secrets from the store, its password asked
// again; the host is marked as used.
ReconnectSpec savedHostReconnect(QPointer<ConnectionContext> context, ServersRepo& servers,
                                 IdentitiesRepo& identities, qint64 serverId);

} // namespace otterterm
