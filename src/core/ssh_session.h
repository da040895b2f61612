#pragma once

#include "core/escape_guard.h"
#include "core/images/terminal_images.h"
#include "core/known_hosts.h"
#include "core/port_forward.h"
#include "core/ssh/ssh_connection.h"
#include "core/terminal/terminal.h"
#include "core/utf8_decoder.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace otterterm {

namespace mosh {
class MoshClient;
}

// Everything one session needs to connect, including its jump chain (first hop first).
struct ConnectionSpec {
    QString host;
    int port = 22;
    QString username;
    std::optional<QString> password;
    std::optional<QString> privateKeyPem;
    std::optional<QString> passphrase;
    std::vector<ConnectionSpec> jumps;
    bool useMosh = false;
    // The running ssh-agent (SSH_AUTH_SOCK when the session connects): its keys are tried first on
    // every hop, and the target's shell may have it forwarded. Jump entries leave both false.
    bool useAgent = false;
    bool forwardAgent = false;

    QString title() const { return username + QLatin1Char('@') + host; }
    bool operator==(const ConnectionSpec&) const = default;
};

enum class SessionState { connecting, connected, disconnected };

// Makes a tab's connection settings again for "Reconnect" (a session drops its secrets after login),
// asking again for what had to be asked. Throws AbortedError when the user cancels.
using ReconnectSpec = std::function<QCoro::Task<ConnectionSpec>()>;

// Asked for every host key that is not known: host, port, key type, fingerprint, status; true accepts.
using HostKeyPrompt = std::function<QCoro::Task<bool>(QString host, int port, QString keyType,
                                                      QString fingerprint, HostKeyStatus status)>;

// Asked for the keyboard-interactive questions that the password cannot answer: the hop's host, port
// and user name and the server's round; the answers in order, or none to cancel the login.
using KbdInteractivePrompt = std::function<QCoro::Task<std::optional<QStringList>>(
    QString host, int port, QString username, ssh::KbdInteractiveRound round)>;

// One interactive terminal session in one tab: connects (through any jump hosts), runs a shell on a
// pseudo-terminal or hands over to Mosh, and moves text between the network and its terminal.
class SshSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool searchOpen READ searchOpen WRITE setSearchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(otterterm::SessionImages* images READ images CONSTANT)
public:
    SshSession(ConnectionSpec spec, bool autoInstallImageHelper, QObject* parent = nullptr);
    // Shows its output in the given terminal (the one of the session it reconnects).
    SshSession(ConnectionSpec spec, bool autoInstallImageHelper, std::unique_ptr<terminal::Terminal> terminal,
               QObject* parent = nullptr);
    ~SshSession() override;

    const ConnectionSpec& spec() const { return m_spec; }
    bool autoInstallImageHelper() const { return m_autoInstallImageHelper; }
    terminal::Terminal& terminal() { return *m_terminal; }
    const terminal::Terminal& terminal() const { return *m_terminal; }
    const QString& id() const { return m_id; }
    SessionState state() const { return m_state; }
    const std::optional<QString>& error() const { return m_error; }
    bool disposed() const { return m_disposed; }
    QString title() const;

    // The images kept from the terminal output and opened in the SFTP browser.
    SessionImages* images() const { return m_images; }

    bool searchOpen() const { return m_searchOpen; }
    void setSearchOpen(bool open);

    ssh::SshConnection* client() const { return m_client.get(); }
    const std::vector<std::unique_ptr<ssh::SshConnection>>& jumpClients() const { return m_jumpClients; }
    ssh::SshChannel* shell() const { return m_shell.get(); }
    mosh::MoshClient* mosh() const { return m_mosh; }
    // The session's port forwards while it is connected over SSH (made on first use, then kept);
    // null otherwise, so a Mosh session has none.
    PortForwardManager* forwards();
    // The session's SFTP client on its SSH connection, opened on first use and kept while it stays
    // open. Fails with "Session is not connected" when the session has no SSH connection to give.
    QCoro::Task<std::shared_ptr<ssh::SftpClient>> sftp();

    // Never fails: every failure ends in `disconnected` with a line in the terminal. Without a
    // keyboard-interactive prompt, questions the password cannot answer end that method.
    QCoro::Task<> connect(HostKeyPrompt hostKeyPrompt, KnownHosts& knownHosts,
                          std::function<void()> onChanged, KbdInteractivePrompt kbdInteractivePrompt = {});
    // Runs the session over an open channel: its output goes to the terminal, typing and resizes to
    // the channel. `connect` does this with the shell; benchmarks with a plain command.
    void attachShell(std::shared_ptr<ssh::SshChannel> channel);

    void sendText(const QString& text, bool run = false);
    QString bufferText() const;
    void dispose();
    // Disposes the session and gives its terminal to the session that reconnects its tab; the
    // session has no terminal afterwards.
    std::unique_ptr<terminal::Terminal> releaseTerminal();

    const ReconnectSpec& reconnectSpec() const { return m_reconnectSpec; }
    void setReconnectSpec(ReconnectSpec make) { m_reconnectSpec = std::move(make); }

    // Remote text (already UTF-8) through the escape guard into the terminal.
    void writeToTerminal(std::string_view text);
    // Written after the chunk being parsed now, or on the next turn of the event loop; nothing once disposed.
    void writeLater(std::string text);
    // Runs after the chunk being parsed now, or on the next turn of the event loop; never once disposed.
    void runLater(std::function<void()> action);
    // A write or resize failed.
    void handleTransportGone(const QString& error);

signals:
    void searchOpenChanged();
    // Enter was pressed in the terminal of this disconnected session.
    void reconnectRequested();
    // The terminal now belongs to the session that reconnects the tab; views let go of it here,
    // before that session's view takes it.
    void terminalReleased();

private:
    struct OutputItem {
        QByteArray data;
        qsizetype offset = 0;
        bool isStderr = false;
        bool fromShell = false;       // counts against the shell channel's flow control
        std::function<void()> action; // instead of data: runs in order with the output around it
        bool fromMosh = false;        // counts against the Mosh client's flow control
    };

    QCoro::Task<> connectHop(ssh::SshConnection& connection, const ConnectionSpec& hop,
                             const HostKeyPrompt& prompt, KnownHosts& knownHosts,
                             const KbdInteractivePrompt& kbdInteractivePrompt);
    // Logs in, answering the server's keyboard-interactive rounds through the prompt.
    QCoro::Task<> authenticate(ssh::SshConnection& connection, const ConnectionSpec& hop,
                               const KbdInteractivePrompt& prompt);
    QCoro::Task<> startMosh();
    // Typing and resizes of the terminal go to the shell or to Mosh.
    void hookTerminal();
    // Every OSC the terminal leaves alone: an inline image is taken out here, the rest ignored.
    void handlePrivateOsc(std::string_view code, const std::vector<std::string_view>& args);
    // Types the otter-img shell function into a newly connected session when the setting asked for it.
    void maybeInstallImageHelper();
    void resizeRemote(int cols, int rows);
    // A reply of the terminal to a query of the remote program.
    void reply(std::string_view bytes);
    void onTerminalInput(std::string_view bytes);
    void write(const QByteArray& bytes);
    void writeStatus(std::string_view text);
    void failConnect(const QString& error);
    // Drops the passwords, key texts and passphrases of its connection settings and of every hop.
    void forgetSecrets();
    void closeConnections();
    void onShellDone();
    // Moves to `disconnected` with a grey "[note]" line.
    void endWithNote(const std::string& note);
    void queueOutput(OutputItem item);
    void scheduleOutput();
    void processOutput();
    void flushLater();
    EscapeGuard& guard();
    void log(const QString& event) const;
    void notifyChanged() {
        if (m_onChanged)
            m_onChanged();
    }

    ConnectionSpec m_spec; // its secrets are dropped once authentication is over
    const bool m_autoInstallImageHelper;
    std::unique_ptr<terminal::Terminal> m_terminal;
    const QString m_id;
    SessionState m_state = SessionState::connecting;
    std::optional<QString> m_error;
    bool m_searchOpen = false;
    bool m_disposed = false;
    std::function<void()> m_onChanged;
    ReconnectSpec m_reconnectSpec;

    std::unique_ptr<ssh::SshConnection> m_client;
    std::vector<std::unique_ptr<ssh::SshConnection>> m_jumpClients;
    std::unique_ptr<ssh::SshConnection> m_connectingHop; // a jump hop until it is authenticated
    std::shared_ptr<ssh::SshChannel> m_shell;
    mosh::MoshClient* m_mosh = nullptr;
    PortForwardManager* m_forwards = nullptr; // a child of the session
    SessionImages* m_images;                  // a child of the session
    std::shared_ptr<ssh::SftpClient> m_sftp;

    std::unique_ptr<EscapeGuard> m_guard;
    Utf8StreamDecoder m_stdoutDecoder;
    Utf8StreamDecoder m_stderrDecoder;
    Utf8StreamDecoder m_moshDecoder;
    std::deque<OutputItem> m_output;
    bool m_outputScheduled = false;
    bool m_inChunk = false;
    std::vector<std::function<void()>> m_later;
    bool m_laterScheduled = false;
};

// The open sessions in tab order and the selected one; observers hear of every change.
class SshSessionManager : public QObject {
    Q_OBJECT
public:
    // knownHosts: the store sessions check host keys against; never null.
    explicit SshSessionManager(KnownHosts* knownHosts, QObject* parent = nullptr);
    ~SshSessionManager() override;

    const QList<SshSession*>& sessions() const { return m_sessions; }
    int activeIndex() const { return m_activeIndex; }
    int liveSessionCount() const;

    // Adds the session, selects it and starts connecting without waiting for it.
    SshSession* open(const ConnectionSpec& spec, HostKeyPrompt hostKeyPrompt, bool autoInstallImageHelper,
                     KbdInteractivePrompt kbdInteractivePrompt = {});
    void close(SshSession* session);
    void activate(int index);
    // Replaces a disconnected session in its tab by a new one for spec, which goes on in the old
    // one's terminal and keeps its reconnect settings; the old session is disposed. Null (and
    // nothing changed) when the session is not in a tab or not disconnected.
    SshSession* reconnect(SshSession* session, const ConnectionSpec& spec, HostKeyPrompt hostKeyPrompt,
                          bool autoInstallImageHelper, KbdInteractivePrompt kbdInteractivePrompt = {});

signals:
    void changed();

private:
    void start(SshSession* session, HostKeyPrompt hostKeyPrompt, KbdInteractivePrompt kbdInteractivePrompt);

    KnownHosts* m_knownHosts;
    QList<SshSession*> m_sessions;
    int m_activeIndex = 0;
};

} // namespace otterterm
