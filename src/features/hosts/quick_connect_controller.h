#pragma once

#include "core/ssh_session.h"
#include "core/sshconfig/ssh_config.h"
#include "features/hosts/connection_flow.h"
#include "features/hosts/hosts_services.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace otterterm {

// The answer of quick connect: what to connect to, and the label to save it under (none: not saved).
// When the host field named an alias of ~/.ssh/config, the connection is completed from that file (its
// address, user, port, key and jump hosts) before anything else.
struct ConnectResult {
    ConnectionSpec spec;
    std::optional<QString> saveLabel;
    std::optional<QString> sshConfigAlias;
    bool operator==(const ConnectResult&) const = default;
};

// Stores a quick-connect result as a new ungrouped host, with a new identity for its key or its
// non-empty password; returns the host's id.
QCoro::Task<qint64> saveAsHost(ConnectResult result, ServersRepo& servers, IdentitiesRepo& identities);

// Quick connect: a host that is not saved, with a password or a pasted private key; optionally
// saved as a host. After "Connect" the home window's host list is hidden and a session opens.
class QuickConnectController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY changed)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY changed)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    // false: "Password", true: "Private key".
    Q_PROPERTY(bool useKey READ useKey WRITE setUseKey NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString privateKey READ privateKey WRITE setPrivateKey NOTIFY changed)
    Q_PROPERTY(QString passphrase READ passphrase WRITE setPassphrase NOTIFY changed)
    Q_PROPERTY(bool saveHost READ saveHost WRITE setSaveHost NOTIFY changed)
    Q_PROPERTY(QString hostLabel READ hostLabel WRITE setHostLabel NOTIFY changed)
    Q_PROPERTY(QString hostError READ hostError NOTIFY changed)
    Q_PROPERTY(QString portError READ portError NOTIFY changed)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(QString privateKeyError READ privateKeyError NOTIFY changed)
    Q_PROPERTY(QString hostLabelError READ hostLabelError NOTIFY changed)
    // The hint of the private key field: the first marker line of an OpenSSH private key.
    Q_PROPERTY(QString privateKeyHint READ privateKeyHint CONSTANT)
public:
    struct Services {
        HostsServices hosts;
        SshSessionManager& sessions;
        // The home window: it answers the host-key prompt and tells whether it is still shown.
        QPointer<ConnectionContext> home;
        std::function<bool()> autoInstallImageHelper;
        std::function<void()> hideHostList;
        std::function<AgentSettings()> agentSettings;
        // The OpenSSH configuration whose aliases the host field accepts; none: no aliases.
        std::function<std::string()> sshConfigPath;
    };

    explicit QuickConnectController(Services services, QObject* parent = nullptr);

    // Opens the dialog with empty fields, port "22", "Password" and "Save as host" off, and reads
    // the aliases of ~/.ssh/config (off the UI thread).
    Q_INVOKABLE void openConnectDialog();
    // "Connect": checks the fields; when they pass, closes the dialog and goes on with the result.
    Q_INVOKABLE void connectNow();
    Q_INVOKABLE void cancel();

    // The checks and the result, for the current fields; none when a check failed.
    std::optional<ConnectResult> checkedResult();
    // What follows a result: complete it from ~/.ssh/config for an alias, save it when asked (a failure is
    // shown and does not stop the connection), hide the host list and open the session.
    QCoro::Task<> finish(ConnectResult result);

    bool isOpen() const { return m_open; }
    QString title() const { return QStringLiteral("Quick connect"); }
    QString privateKeyHint() const { return QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"); }
    const QString& host() const { return m_host; }
    void setHost(const QString& text) { set(m_host, text); }
    const QString& port() const { return m_port; }
    void setPort(const QString& text) { set(m_port, text); }
    const QString& username() const { return m_username; }
    void setUsername(const QString& text) { set(m_username, text); }
    bool useKey() const { return m_useKey; }
    void setUseKey(bool on);
    const QString& password() const { return m_password; }
    void setPassword(const QString& text) { set(m_password, text); }
    const QString& privateKey() const { return m_privateKey; }
    void setPrivateKey(const QString& text) { set(m_privateKey, text); }
    const QString& passphrase() const { return m_passphrase; }
    void setPassphrase(const QString& text) { set(m_passphrase, text); }
    bool saveHost() const { return m_saveHost; }
    void setSaveHost(bool on);
    const QString& hostLabel() const { return m_hostLabel; }
    void setHostLabel(const QString& text) { set(m_hostLabel, text); }
    const QString& hostError() const { return m_hostError; }
    const QString& portError() const { return m_portError; }
    const QString& usernameError() const { return m_usernameError; }
    const QString& privateKeyError() const { return m_privateKeyError; }
    const QString& hostLabelError() const { return m_hostLabelError; }

signals:
    void changed();
    // The flow after "Connect" has ended (the session is open, or the home window was gone).
    void finished();

private:
    void set(QString& field, const QString& text);
    QCoro::Task<> loadSshConfig();
    // The spec of an alias from the configuration, with what the dialog's fields add to it.
    QCoro::Task<ConnectionSpec> specForAlias(ConnectResult result);
    void clearSecrets();
    bool homeShown() const;

    Services m_services;
    std::shared_ptr<const sshconfig::SshConfig> m_sshConfig;
    bool m_open = false;
    QString m_host;
    QString m_port = QStringLiteral("22");
    QString m_username;
    bool m_useKey = false;
    QString m_password;
    QString m_privateKey;
    QString m_passphrase;
    bool m_saveHost = false;
    QString m_hostLabel;
    QString m_hostError;
    QString m_portError;
    QString m_usernameError;
    QString m_privateKeyError;
    QString m_hostLabelError;
};

} // namespace otterterm
