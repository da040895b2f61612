#pragma once

#include "core/ssh/async_result.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace otterterm::ssh {

class IoLoop;

// The algorithm preference lists offered in the key exchange.
struct Algorithms {
    static const char* const kKeyExchange;
    static const char* const kHostKeys;
    static const char* const kCiphers;
    static const char* const kMacs;
};

struct HostKeyInfo {
    QString keyType;     // negotiated host key algorithm, e.g. "ssh-ed25519" or "rsa-sha2-512"
    QString fingerprint; // "SHA256:" + unpadded Base64
};

struct Credentials {
    QString username;
    std::optional<QString> password;
    std::optional<QString> privateKeyPem;
    std::optional<QString> passphrase;
};

// Output waiting on the UI side; the I/O thread stops reading a channel above the high mark and
// resumes once the UI side has parsed it down below the low mark.
struct FlowControl {
    static constexpr qint64 kHighWater = 4 * 1024 * 1024;
    static constexpr qint64 kLowWater = 1024 * 1024;
    std::atomic<qint64> unparsed{0};
};

// UI-thread handle of a session channel (shell or exec). The I/O thread reads the channel from the
// moment it opens; what arrives before listen() waits in the handle (still counted as unparsed), so
// no output and no end is lost while the owner is not yet listening. Callbacks run on the UI thread,
// in the order the data arrived. A channel ends once: onDone fires when it closes for any reason.
class SshChannel {
public:
    struct Listener {
        std::function<void(const QByteArray&)> onStdout;
        std::function<void(const QByteArray&)> onStderr;
        std::function<void()> onDone;
    };

    SshChannel(std::shared_ptr<IoLoop> loop, int id);
    ~SshChannel();
    SshChannel(const SshChannel&) = delete;
    SshChannel& operator=(const SshChannel&) = delete;

    // Hands over what waited, in order, then everything that follows.
    void listen(Listener listener);
    bool isOpen() const { return m_open; }
    // Queue bytes for the remote stdin; throws Error once the channel has ended.
    void write(QByteArray data);
    // Send a window-change request; throws Error once the channel has ended.
    void resize(int cols, int rows);
    void close();
    // The UI side has parsed this many bytes of the channel's output.
    void consumed(qint64 bytes);

    // Used by the I/O side.
    void deliver(const QByteArray& data, bool isStderr);
    void markDone();
    const std::shared_ptr<FlowControl>& flow() const { return m_flow; }

private:
    struct Waiting {
        QByteArray data;
        bool isStderr = false;
    };

    std::shared_ptr<IoLoop> m_loop;
    std::shared_ptr<FlowControl> m_flow = std::make_shared<FlowControl>();
    int m_id;
    bool m_open = true;
    std::optional<Listener> m_listener;
    std::vector<Waiting> m_waiting;
    bool m_doneWaiting = false;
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
    // Public key (each parsed key in order), then the password if one is set, then "none".
    AsyncResult<Unit> authenticate();

    // A session channel with a pseudo-terminal and a shell.
    AsyncResult<std::shared_ptr<SshChannel>> openShell(int cols, int rows);
    // A session channel running a command without a pseudo-terminal, streamed like a shell.
    AsyncResult<std::shared_ptr<SshChannel>> openExec(const QString& command);
    // Runs a command without a pseudo-terminal and yields its stdout once the channel ends.
    AsyncResult<QByteArray> exec(const QString& command);
    // A direct-tcpip channel to host:port; yields the local end of a socket pair that this
    // connection's thread pumps to and from the channel. The caller owns the returned fd.
    AsyncResult<int> openTunnel(const QString& host, int port);

    // Closes the channels and the transport at once, without waiting; pending results fail.
    void close();
    bool isClosed() const { return m_closed; }

private:
    std::shared_ptr<IoLoop> m_loop;
    bool m_closed = false;
};

} // namespace otterterm::ssh
