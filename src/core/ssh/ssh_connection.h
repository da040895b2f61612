#pragma once

#include "core/forward_request.h"
#include "core/ssh/async_result.h"
#include "core/ssh/sftp_client.h"
#include "core/ssh/ssh_channel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace otterterm::ssh {

class IoLoop;

struct HostKeyInfo {
    QString keyType;     // negotiated host key algorithm, e.g. "ssh-ed25519" or "rsa-sha2-512"
    QString fingerprint; // "SHA256:" + unpadded Base64
};

// One round of keyboard-interactive questions, as the server sent them (name and instruction may be
// empty).
struct KbdInteractiveRound {
    struct Question {
        QString text;
        bool echo = false; // the answer may be shown as it is typed
    };
    QString name;
    QString instruction;
    std::vector<Question> questions;
};

// Logged in (none), or the server's questions that wait for answerQuestions().
using AuthStep = std::optional<KbdInteractiveRound>;

struct Credentials {
    QString username;
    std::optional<QString> password;
    std::optional<QString> privateKeyPem;
    std::optional<QString> passphrase;
    // The socket of the running ssh-agent whose keys are tried first; none tries no agent.
    std::optional<QString> agentSocket;
};

// One SSH connection, owned by its own I/O thread that runs libssh and all of the connection's
// channels. Every method is called on the UI thread and returns without waiting on the network.
class SshConnection {
public:
    SshConnection();
    ~SshConnection(); // closes
    SshConnection(const SshConnection&) = delete;
    SshConnection& operator=(const SshConnection&) = delete;

    // Opens TCP to host:port (no timeout of our own).
    AsyncResult<Unit> connectTcp(const QString& host, int port);
    // Uses an already connected socket instead (e.g. one end of a tunnel); takes ownership of fd.
    void adoptSocket(int fd, const QString& host, int port);
    // Reads the private keys of the credentials, runs the key exchange over the socket and yields the
    // server's host key. Authentication waits for authenticate(), so nothing is sent before the UI
    // accepted the key.
    AsyncResult<HostKeyInfo> handshake(const Credentials& credentials);
    // Public key (the agent's keys, then each parsed key in order), then the password if one is set,
    // then keyboard-interactive when the server offers it, then "none". With askUser, a
    // keyboard-interactive round that the password cannot answer is yielded, and the login waits for
    // answerQuestions().
    AsyncResult<AuthStep> authenticate(bool askUser = false);
    // The answers to the round yielded last, in order; none cancels the login. Goes on like
    // authenticate(). The answers are wiped once sent.
    AsyncResult<AuthStep> answerQuestions(std::optional<QStringList> answers);

    // A session channel with a pseudo-terminal and a shell. With an agent socket the shell asks for
    // agent forwarding, and the agent connections the server opens from then on are piped to it.
    AsyncResult<std::shared_ptr<SshChannel>> openShell(int cols, int rows,
                                                       std::optional<QString> forwardedAgent = std::nullopt);
    // A session channel running a command without a pseudo-terminal, streamed like a shell.
    AsyncResult<std::shared_ptr<SshChannel>> openExec(const QString& command);
    // Runs a command without a pseudo-terminal and yields its stdout once the channel ends.
    AsyncResult<QByteArray> exec(const QString& command);
    // A direct-tcpip channel to host:port; yields the local end of a socket pair that this
    // connection's thread pumps to and from the channel. The caller owns the returned fd.
    AsyncResult<int> openTunnel(const QString& host, int port);

    // An SFTP channel on this connection, ready once the server has answered its version.
    AsyncResult<std::shared_ptr<SftpClient>> openSftp();

    // Starts a port forward on this connection; yields its id for stopForward.
    AsyncResult<int> startForward(const ForwardSpec& spec);
    // Stops taking connections for the forward; connections already running go on.
    AsyncResult<Unit> stopForward(int id);

    // Closes the channels and the transport at once, without waiting; pending results fail.
    void close();
    bool isClosed() const { return m_closed; }

private:
    std::shared_ptr<IoLoop> m_loop;
    bool m_closed = false;
};

} // namespace otterterm::ssh
