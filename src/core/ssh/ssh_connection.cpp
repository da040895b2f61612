#include "core/ssh/ssh_connection.h"

#include "core/ssh/key_text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared in libssh/server.h, which would pull in the whole server API.
extern "C" int ssh_send_keepalive(ssh_session session);

namespace otterterm::ssh {

// CBC ciphers and the SHA-1 "ssh-rsa" signature are legacy: they come last, so they are chosen only by
// servers that offer nothing better. Names libssh does not implement (hmac-*-96, hmac-md5) are left out.
const char* const Algorithms::kKeyExchange =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp521,ecdh-sha2-nistp384,"
    "ecdh-sha2-nistp256,diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256,"
    "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1";
const char* const Algorithms::kHostKeys = "ssh-ed25519,rsa-sha2-512,rsa-sha2-256,ecdsa-sha2-nistp521,"
                                          "ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,ssh-rsa";
const char* const Algorithms::kCiphers = "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,"
                                         "aes128-gcm@openssh.com,aes128-ctr,aes256-ctr,aes128-cbc,aes256-cbc";
const char* const Algorithms::kMacs =
    "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha1,hmac-sha2-256,hmac-sha2-512";

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kKeepaliveInterval = std::chrono::seconds(10);
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kReadBudget = 1024 * 1024; // per channel and loop turn, so channels and commands take turns
constexpr size_t kTunnelBuffer = 256 * 1024;

// libssh logs the negotiated algorithms at debug level; that is the only place that names the
// host key algorithm (e.g. rsa-sha2-512 rather than the key type ssh-rsa).
thread_local std::string* t_negotiated = nullptr;

void logCallback(int, const char*, const char* message, void*) {
    if (!t_negotiated || !message)
        return;
    const char* p = std::strstr(message, "Negotiated ");
    if (p)
        *t_negotiated = p + std::strlen("Negotiated ");
}

std::string secondField(const std::string& csv) {
    const size_t a = csv.find(',');
    if (a == std::string::npos)
        return {};
    const size_t b = csv.find(',', a + 1);
    return csv.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

bool readWouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

class IoLoop;

// The I/O threads are detached so that closing never blocks the UI thread. When the application
// object goes away they are told to stop and waited for (briefly), so none of them still runs libssh
// or posts results while the process tears down.
class IoThreads {
public:
    static IoThreads& instance() {
        static IoThreads* threads = new IoThreads; // outlives every static destructor
        return *threads;
    }
    void add(const std::shared_ptr<IoLoop>& loop) {
        std::lock_guard lock(m_mutex);
        if (!m_hooked && QCoreApplication::instance()) {
            qAddPostRoutine(&IoThreads::shutdown);
            m_hooked = true;
        }
        m_loops.push_back(loop);
    }
    void finished() {
        std::lock_guard lock(m_mutex);
        m_loops.erase(std::remove_if(m_loops.begin(), m_loops.end(), [](auto& w) { return w.expired(); }),
                      m_loops.end());
        m_cv.notify_all();
    }
    bool shuttingDown() const { return m_shuttingDown; }

private:
    static void shutdown();
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::weak_ptr<IoLoop>> m_loops;
    bool m_hooked = false;
    std::atomic<bool> m_shuttingDown{false};
};

class IoLoop : public std::enable_shared_from_this<IoLoop> {
public:
    IoLoop()
        : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~IoLoop() {
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
        const int abortFd = m_abortFd.load();
        if (abortFd >= 0)
            ::close(abortFd);
    }

    void start() {
        IoThreads::instance().add(shared_from_this());
        std::thread([self = shared_from_this()]() mutable {
            self->run();
            self.reset();
            IoThreads::instance().finished();
        }).detach();
    }

    // Any thread.
    void post(std::function<void(IoLoop&)> fn) {
        {
            std::lock_guard lock(m_queueMutex);
            m_queue.push_back(std::move(fn));
        }
        wake();
    }
    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
    void abort() {
        m_stop = true;
        const int fd = m_abortFd.load();
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        wake();
    }

    // ---- I/O thread only below ----

    void doTcp(std::string host, int port, AsyncResult<Unit> result);
    void adoptSocket(int fd, std::string host, int port);
    void doHandshake(Credentials credentials, AsyncResult<HostKeyInfo> result);
    // Parses each private key of the credentials into m_keys; on failure, the reason.
    std::optional<std::string> readPrivateKeys();
    void doAuthenticate(AsyncResult<Unit> result);
    // With a command: an exec request without a pseudo-terminal; else a pty and a shell.
    void doOpenShell(int cols, int rows, std::optional<std::string> command,
                     AsyncResult<std::shared_ptr<SshChannel>> result);
    void doExec(std::string command, AsyncResult<QByteArray> result);
    // Opens a session channel running the command, or a shell on a pty of that size; on failure
    // returns null with the reason in error.
    ssh_channel openSessionChannel(const std::optional<std::string>& command, int cols, int rows,
                                   std::string& error);
    void doOpenTunnel(std::string host, int port, AsyncResult<int> result);
    void writeChannel(int id, const QByteArray& data);
    void resizeChannel(int id, int cols, int rows);
    void closeChannel(int id);

private:
    enum class Kind { Shell, Exec, Tunnel };
    struct Chan {
        Kind kind = Kind::Shell;
        ssh_channel ch = nullptr;
        // Only tells the loop that packets for the channel arrived; the data stays in libssh's buffer.
        std::unique_ptr<ssh_channel_callbacks_struct> callbacks;
        std::weak_ptr<SshChannel> handle;
        std::shared_ptr<FlowControl> flow;
        std::string toChannel;
        bool sendEof = false;
        bool eofSent = false;
        bool outEof = false;
        bool errEof = false;
        // exec
        std::string collected;
        std::optional<AsyncResult<QByteArray>> execResult;
        // tunnel
        int fd = -1;
        std::string toFd;
        bool fdReadEof = false;
        bool fdWriteShut = false;
    };

    void run();
    void runCommands();
    void waitForEvents(bool more);
    bool pumpChannel(Chan& c, bool& more, std::string& error);
    void endChannel(Chan& c, const std::string& error);
    void transportGone(const std::string& error);
    void cleanup();
    bool failIfStopped(const auto& result) {
        if (!m_stop && m_session && !m_dead)
            return false;
        result.reject("The connection is closed");
        return true;
    }
    int tcpConnect(const std::string& host, int port, std::string& error);
    std::string sessionError() const {
        const char* e = m_session ? ssh_get_error(m_session) : nullptr;
        return e && *e ? e : "The connection was lost";
    }
    int addChannel(Chan c) {
        const int id = ++m_nextId;
        watch(m_channels.emplace(id, std::move(c)).first->second);
        return id;
    }
    // A read of one channel can make libssh take in packets for another, which then wait in its
    // buffers rather than on the socket; these callbacks flag any arrival so the loop looks again
    // before it sleeps in poll().
    void watch(Chan& c) {
        c.callbacks = std::make_unique<ssh_channel_callbacks_struct>();
        std::memset(c.callbacks.get(), 0, sizeof(ssh_channel_callbacks_struct));
        ssh_callbacks_init(c.callbacks.get());
        c.callbacks->userdata = this;
        c.callbacks->channel_data_function = [](ssh_session, ssh_channel, void*, uint32_t, int, void* self) {
            static_cast<IoLoop*>(self)->m_activity = true;
            return 0;
        };
        c.callbacks->channel_eof_function = [](ssh_session, ssh_channel, void* self) {
            static_cast<IoLoop*>(self)->m_activity = true;
        };
        c.callbacks->channel_close_function = [](ssh_session, ssh_channel, void* self) {
            static_cast<IoLoop*>(self)->m_activity = true;
        };
        ssh_set_channel_callbacks(c.ch, c.callbacks.get());
    }

    int m_wakeFd;
    std::atomic<int> m_abortFd{-1};
    std::atomic<bool> m_stop{false};
    std::mutex m_queueMutex;
    std::deque<std::function<void(IoLoop&)>> m_queue;

    ssh_session m_session = nullptr;
    ssh_event m_event = nullptr;
    bool m_authenticated = false;
    bool m_dead = false;
    Credentials m_credentials;
    std::vector<ssh_key> m_keys;
    int m_fd = -1; // transport socket until the handshake hands it to libssh
    std::string m_host;
    int m_port = 22;
    std::map<int, Chan> m_channels;
    int m_nextId = 0;
    bool m_activity = false;
    Clock::time_point m_nextKeepalive;
};

void IoThreads::shutdown() {
    auto& self = instance();
    self.m_shuttingDown = true;
    std::unique_lock lock(self.m_mutex);
    for (auto& weak : self.m_loops) {
        if (auto loop = weak.lock())
            loop->abort();
    }
    self.m_cv.wait_for(lock, std::chrono::seconds(3), [&] {
        return std::all_of(self.m_loops.begin(), self.m_loops.end(), [](auto& w) { return w.expired(); });
    });
}

bool ioThreadsShuttingDown() {
    return IoThreads::instance().shuttingDown();
}

void IoLoop::run() {
    while (true) {
        runCommands();
        if (m_stop)
            break;
        bool more = false;
        if (m_authenticated && !m_dead) {
            m_activity = false;
            ssh_event_dopoll(m_event, 0);
            for (auto it = m_channels.begin(); it != m_channels.end();) {
                std::string chanError;
                if (!pumpChannel(it->second, more, chanError)) {
                    endChannel(it->second, chanError);
                    it = m_channels.erase(it);
                } else {
                    ++it;
                }
            }
            if (m_activity)
                more = true;
            if (Clock::now() >= m_nextKeepalive) {
                // The first call collects the answer to the previous request (if it came), the
                // second sends a new one only when none is outstanding. Failures are ignored.
                ssh_send_keepalive(m_session);
                ssh_send_keepalive(m_session);
                m_nextKeepalive = Clock::now() + kKeepaliveInterval;
            }
            if (!ssh_is_connected(m_session) ||
                (ssh_get_status(m_session) & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
                transportGone(sessionError());
                continue;
            }
        }
        waitForEvents(more);
    }
    cleanup();
}

void IoLoop::runCommands() {
    std::deque<std::function<void(IoLoop&)>> batch;
    {
        std::lock_guard lock(m_queueMutex);
        batch.swap(m_queue);
    }
    for (auto& fn : batch)
        fn(*this);
}

void IoLoop::waitForEvents(bool more) {
    std::vector<pollfd> fds;
    fds.push_back({m_wakeFd, POLLIN, 0});
    int timeout = -1;
    if (m_authenticated && !m_dead) {
        short events = POLLIN;
        if (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING)
            events |= POLLOUT;
        fds.push_back({ssh_get_fd(m_session), events, 0});
        for (auto& [id, c] : m_channels) {
            if (c.kind != Kind::Tunnel || c.fd < 0)
                continue;
            short ev = 0;
            if (c.toChannel.empty() && !c.fdReadEof)
                ev |= POLLIN;
            if (!c.toFd.empty())
                ev |= POLLOUT;
            if (ev)
                fds.push_back({c.fd, ev, 0});
        }
        const auto untilKeepalive =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_nextKeepalive - Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(0, untilKeepalive) + 1);
    }
    if (more)
        timeout = 0;
    ::poll(fds.data(), fds.size(), timeout);
    if (fds[0].revents & POLLIN) {
        uint64_t v;
        [[maybe_unused]] auto n = ::read(m_wakeFd, &v, sizeof v);
    }
}

int IoLoop::tcpConnect(const std::string& host, int port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const std::string portText = std::to_string(port);
    const int gai = getaddrinfo(host.c_str(), portText.c_str(), &hints, &res);
    if (gai != 0) {
        error = "Could not resolve host " + host + ": " + gai_strerror(gai);
        return -1;
    }
    int lastErrno = 0;
    int result = -1;
    for (addrinfo* ai = res; ai && result < 0 && !m_stop; ai = ai->ai_next) {
        const int s =
            ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (s < 0) {
            lastErrno = errno;
            continue;
        }
        int rc = ::connect(s, ai->ai_addr, ai->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            while (!m_stop) {
                pollfd fds[2] = {{s, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
                ::poll(fds, 2, -1);
                if (fds[1].revents & POLLIN) {
                    uint64_t v;
                    [[maybe_unused]] auto n = ::read(m_wakeFd, &v, sizeof v);
                }
                if (fds[0].revents) {
                    int soError = 0;
                    socklen_t len = sizeof soError;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len);
                    rc = soError == 0 ? 0 : -1;
                    errno = soError;
                    break;
                }
            }
        }
        if (rc == 0 && !m_stop) {
            const int one = 1;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            result = s;
        } else {
            lastErrno = errno;
            ::close(s);
        }
    }
    freeaddrinfo(res);
    if (result < 0)
        error = "Could not connect to " + host + ":" + portText + ": " +
                (m_stop ? std::string("cancelled")
                        : std::string(std::strerror(lastErrno ? lastErrno : ECONNREFUSED)));
    return result;
}

void IoLoop::doTcp(std::string host, int port, AsyncResult<Unit> result) {
    if (m_stop) {
        result.reject("The connection is closed");
        return;
    }
    std::string error;
    const int fd = tcpConnect(host, port, error);
    if (fd < 0) {
        result.reject(error);
        return;
    }
    adoptSocket(fd, host, port);
    result.resolve(Unit{});
}

void IoLoop::adoptSocket(int fd, std::string host, int port) {
    m_fd = fd;
    m_host = std::move(host);
    m_port = port;
    m_abortFd = ::dup(fd);
    if (m_stop)
        ::shutdown(fd, SHUT_RDWR);
}

void IoLoop::doHandshake(Credentials credentials, AsyncResult<HostKeyInfo> result) {
    if (m_stop || m_fd < 0 || m_session) {
        result.reject("The connection is closed");
        return;
    }
    m_credentials = std::move(credentials);
    const int fd = std::exchange(m_fd, -1);
    const std::string host = m_host;
    int port = m_port;

    // The private keys are read when the client is made, before the key exchange.
    if (const auto error = readPrivateKeys()) {
        ::close(fd);
        result.reject(*error);
        return;
    }

    m_session = ssh_new();
    bool no = false;
    int verbosity = SSH_LOG_NOLOG;
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(m_session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    if (!host.empty())
        ssh_options_set(m_session, SSH_OPTIONS_HOST, host.c_str());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
    const std::string user = m_credentials.username.toStdString();
    ssh_options_set(m_session, SSH_OPTIONS_USER, user.c_str());
    ssh_options_set(m_session, SSH_OPTIONS_FD, &fd);
    ssh_options_set(m_session, SSH_OPTIONS_KEY_EXCHANGE, Algorithms::kKeyExchange);
    ssh_options_set(m_session, SSH_OPTIONS_HOSTKEYS, Algorithms::kHostKeys);
    ssh_options_set(m_session, SSH_OPTIONS_CIPHERS_C_S, Algorithms::kCiphers);
    ssh_options_set(m_session, SSH_OPTIONS_CIPHERS_S_C, Algorithms::kCiphers);
    ssh_options_set(m_session, SSH_OPTIONS_HMAC_C_S, Algorithms::kMacs);
    ssh_options_set(m_session, SSH_OPTIONS_HMAC_S_C, Algorithms::kMacs);
    ssh_set_blocking(m_session, 1);

    std::string negotiated;
    t_negotiated = &negotiated;
    ssh_set_log_callback(logCallback);
    ssh_set_log_level(SSH_LOG_DEBUG);
    const int rc = ssh_connect(m_session);
    ssh_set_log_level(SSH_LOG_NOLOG);
    t_negotiated = nullptr;
    if (rc != SSH_OK) {
        m_dead = true;
        result.reject(sessionError());
        return;
    }

    ssh_key serverKey = nullptr;
    if (ssh_get_server_publickey(m_session, &serverKey) != SSH_OK || !serverKey) {
        m_dead = true;
        result.reject(sessionError());
        return;
    }
    char* b64 = nullptr;
    ssh_pki_export_pubkey_base64(serverKey, &b64);
    const auto blob = b64 ? decodeBase64(b64) : std::nullopt;
    ssh_string_free_char(b64);
    std::string type = secondField(negotiated);
    if (type.empty()) {
        const auto keyType = ssh_key_type(serverKey);
        const char* name = keyType == SSH_KEYTYPE_ECDSA_P256 || keyType == SSH_KEYTYPE_ECDSA_P384 ||
                                   keyType == SSH_KEYTYPE_ECDSA_P521
                               ? ssh_pki_key_ecdsa_name(serverKey)
                               : ssh_key_type_to_char(keyType);
        type = name ? name : "";
    }
    ssh_key_free(serverKey);
    if (!blob) {
        m_dead = true;
        result.reject("The server's host key could not be read");
        return;
    }
    result.resolve(
        HostKeyInfo{QString::fromStdString(type), QString::fromStdString(sha256Fingerprint(*blob))});
}

std::optional<std::string> IoLoop::readPrivateKeys() {
    if (!m_credentials.privateKeyPem || m_credentials.privateKeyPem->trimmed().isEmpty())
        return std::nullopt;
    const auto blocks = splitPemBlocks(m_credentials.privateKeyPem->toStdString());
    if (blocks.empty())
        return "The key text holds no private key";
    const std::optional<std::string> passphrase =
        m_credentials.passphrase ? std::optional(m_credentials.passphrase->toStdString()) : std::nullopt;
    for (const auto& block : blocks) {
        const bool encrypted = isEncryptedKeyBlock(block);
        if (encrypted && (!passphrase || passphrase->empty()))
            return "The private key is protected by a passphrase, but no passphrase was given";
        ssh_key key = nullptr;
        const int rc = ssh_pki_import_privkey_base64(
            block.c_str(), passphrase ? passphrase->c_str() : nullptr, nullptr, nullptr, &key);
        if (rc != SSH_OK || !key)
            return encrypted ? "Wrong passphrase for the private key"
                             : "The private key could not be read (unsupported or damaged key)";
        m_keys.push_back(key);
    }
    return std::nullopt;
}

void IoLoop::doAuthenticate(AsyncResult<Unit> result) {
    if (failIfStopped(result))
        return;
    bool ok = false;
    auto check = [&](int rc) {
        if (rc == SSH_AUTH_SUCCESS)
            ok = true;
        return rc != SSH_AUTH_ERROR;
    };
    bool alive = true;
    for (ssh_key key : m_keys) {
        if (ok || !alive)
            break;
        alive = check(ssh_userauth_publickey(m_session, nullptr, key));
    }
    if (!ok && alive && m_credentials.password) {
        const std::string password = m_credentials.password->toStdString();
        alive = check(ssh_userauth_password(m_session, nullptr, password.c_str()));
    }
    if (!ok && alive)
        alive = check(ssh_userauth_none(m_session, nullptr));
    for (ssh_key key : m_keys)
        ssh_key_free(key);
    m_keys.clear();
    m_credentials = {};
    if (!alive) {
        m_dead = true;
        result.reject(sessionError());
        return;
    }
    if (!ok) {
        result.reject("All authentication methods failed");
        return;
    }
    ssh_set_blocking(m_session, 0);
    m_event = ssh_event_new();
    ssh_event_add_session(m_event, m_session);
    m_authenticated = true;
    m_nextKeepalive = Clock::now() + kKeepaliveInterval;
    result.resolve(Unit{});
}

ssh_channel IoLoop::openSessionChannel(const std::optional<std::string>& command, int cols, int rows,
                                       std::string& error) {
    ssh_set_blocking(m_session, 1);
    ssh_channel ch = ssh_channel_new(m_session);
    if (!ch || ssh_channel_open_session(ch) != SSH_OK) {
        error = "Could not open a session channel: " + sessionError();
    } else if (command) {
        if (ssh_channel_request_exec(ch, command->c_str()) != SSH_OK)
            error = "The server refused the command: " + sessionError();
    } else if (ssh_channel_request_pty_size(ch, "xterm-256color", cols, rows) != SSH_OK) {
        error = "The server refused the pseudo-terminal: " + sessionError();
    } else if (ssh_channel_request_shell(ch) != SSH_OK) {
        error = "The server refused the shell: " + sessionError();
    }
    ssh_set_blocking(m_session, 0);
    if (error.empty())
        return ch;
    if (ch)
        ssh_channel_free(ch);
    return nullptr;
}

void IoLoop::doOpenShell(int cols, int rows, std::optional<std::string> command,
                         AsyncResult<std::shared_ptr<SshChannel>> result) {
    if (failIfStopped(result))
        return;
    std::string error;
    ssh_channel ch = openSessionChannel(command, cols, rows, error);
    if (!ch) {
        result.reject(error);
        return;
    }
    Chan c;
    c.kind = Kind::Shell;
    c.ch = ch;
    const int id = ++m_nextId;
    auto handle = std::make_shared<SshChannel>(shared_from_this(), id);
    c.handle = handle;
    c.flow = handle->flow();
    watch(m_channels.emplace(id, std::move(c)).first->second);
    result.resolve(handle);
}

void IoLoop::doExec(std::string command, AsyncResult<QByteArray> result) {
    if (failIfStopped(result))
        return;
    std::string error;
    ssh_channel ch = openSessionChannel(command, 0, 0, error);
    if (!ch) {
        result.reject(error);
        return;
    }
    Chan c;
    c.kind = Kind::Exec;
    c.ch = ch;
    c.execResult = result;
    addChannel(std::move(c));
}

void IoLoop::doOpenTunnel(std::string host, int port, AsyncResult<int> result) {
    if (failIfStopped(result))
        return;
    ssh_set_blocking(m_session, 1);
    ssh_channel ch = ssh_channel_new(m_session);
    const int rc = ch ? ssh_channel_open_forward(ch, host.c_str(), port, "localhost", 0) : SSH_ERROR;
    ssh_set_blocking(m_session, 0);
    if (rc != SSH_OK) {
        const std::string error =
            "Could not open a tunnel to " + host + ":" + std::to_string(port) + ": " + sessionError();
        if (ch)
            ssh_channel_free(ch);
        result.reject(error);
        return;
    }
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        ssh_channel_free(ch);
        result.reject(std::string("Could not create a socket pair: ") + std::strerror(errno));
        return;
    }
    ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    Chan c;
    c.kind = Kind::Tunnel;
    c.ch = ch;
    c.fd = sv[0];
    addChannel(std::move(c));
    result.resolve(sv[1]);
}

void IoLoop::writeChannel(int id, const QByteArray& data) {
    auto it = m_channels.find(id);
    if (it != m_channels.end())
        it->second.toChannel.append(data.constData(), static_cast<size_t>(data.size()));
}

void IoLoop::resizeChannel(int id, int cols, int rows) {
    auto it = m_channels.find(id);
    if (it != m_channels.end() && m_authenticated && !m_dead)
        ssh_channel_change_pty_size(it->second.ch, cols, rows);
}

void IoLoop::closeChannel(int id) {
    auto it = m_channels.find(id);
    if (it == m_channels.end())
        return;
    it->second.handle.reset(); // closed by the UI side: nothing more to tell it
    endChannel(it->second, {});
    m_channels.erase(it);
}

bool IoLoop::pumpChannel(Chan& c, bool& more, std::string& error) {
    char buf[kReadChunk];
    // Towards the remote side.
    while (!c.toChannel.empty()) {
        const int n = ssh_channel_write(c.ch, c.toChannel.data(), static_cast<uint32_t>(c.toChannel.size()));
        if (n == SSH_ERROR) {
            error = sessionError();
            return false;
        }
        if (n <= 0)
            break; // remote window full: the window adjust arrives on the session socket
        c.toChannel.erase(0, static_cast<size_t>(n));
    }
    if (c.kind == Kind::Tunnel && c.toChannel.empty() && !c.fdReadEof) {
        const ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n > 0) {
            c.toChannel.assign(buf, static_cast<size_t>(n));
            more = true;
        } else if (n == 0 || !readWouldBlock()) {
            c.fdReadEof = true;
            c.sendEof = true;
        }
    }
    if (c.sendEof && c.toChannel.empty() && !c.eofSent) {
        ssh_channel_send_eof(c.ch);
        c.eofSent = true;
    }

    // From the remote side.
    auto readStream = [&](int isStderr, bool& eof, auto&& sink) -> bool {
        size_t budget = kReadBudget;
        while (!eof && budget > 0) {
            if (c.kind == Kind::Shell && c.flow->unparsed.load() >= FlowControl::kHighWater)
                return true;
            if (c.kind == Kind::Tunnel && c.toFd.size() >= kTunnelBuffer)
                return true;
            const int n = ssh_channel_read_nonblocking(c.ch, buf, sizeof buf, isStderr);
            if (n > 0) {
                sink(buf, static_cast<size_t>(n));
                budget -= std::min<size_t>(budget, static_cast<size_t>(n));
                if (budget == 0)
                    more = true;
            } else if (n == SSH_EOF) {
                eof = true;
            } else if (n == 0 || n == SSH_AGAIN) {
                return true;
            } else {
                error = sessionError();
                return false;
            }
        }
        return true;
    };

    switch (c.kind) {
    case Kind::Shell: {
        auto deliver = [&](bool isStderr) {
            return [&, isStderr](const char* p, size_t n) {
                c.flow->unparsed += static_cast<qint64>(n);
                QByteArray data(p, static_cast<qsizetype>(n));
                postToUi([w = c.handle, data, isStderr] {
                    if (auto h = w.lock())
                        h->deliver(data, isStderr);
                });
            };
        };
        if (!readStream(0, c.outEof, deliver(false)) || !readStream(1, c.errEof, deliver(true)))
            return false;
        break;
    }
    case Kind::Exec: {
        auto collect = [&](const char* p, size_t n) { c.collected.append(p, n); };
        auto discard = [](const char*, size_t) {};
        if (!readStream(0, c.outEof, collect) || !readStream(1, c.errEof, discard))
            return false;
        break;
    }
    case Kind::Tunnel: {
        auto toFd = [&](const char* p, size_t n) { c.toFd.append(p, n); };
        if (!readStream(0, c.outEof, toFd))
            return false;
        while (!c.toFd.empty()) {
            const ssize_t n = ::send(c.fd, c.toFd.data(), c.toFd.size(), MSG_NOSIGNAL);
            if (n > 0) {
                c.toFd.erase(0, static_cast<size_t>(n));
            } else if (n < 0 && readWouldBlock()) {
                break;
            } else {
                return false; // the next connection went away
            }
        }
        if (c.outEof && c.toFd.empty() && !c.fdWriteShut) {
            ::shutdown(c.fd, SHUT_WR);
            c.fdWriteShut = true;
        }
        if (ssh_channel_is_closed(c.ch) && c.toFd.empty())
            return false;
        return !(c.outEof && c.fdReadEof && c.eofSent);
    }
    }
    if (ssh_channel_is_closed(c.ch))
        return false;
    return !(c.outEof && c.errEof);
}

void IoLoop::endChannel(Chan& c, const std::string& error) {
    if (c.ch) {
        if (c.callbacks)
            ssh_remove_channel_callbacks(c.ch, c.callbacks.get());
        if (!ssh_channel_is_closed(c.ch) && !m_dead)
            ssh_channel_close(c.ch);
        ssh_channel_free(c.ch);
        c.ch = nullptr;
    }
    if (c.fd >= 0) {
        ::close(c.fd);
        c.fd = -1;
    }
    if (c.execResult) {
        if (error.empty())
            c.execResult->resolve(QByteArray::fromStdString(c.collected));
        else
            c.execResult->reject(error);
        c.execResult.reset();
    }
    if (!c.handle.expired()) {
        postToUi([w = c.handle] {
            if (auto h = w.lock())
                h->markDone();
        });
    }
}

void IoLoop::transportGone(const std::string& error) {
    m_dead = true;
    for (auto& [id, c] : m_channels)
        endChannel(c, error);
    m_channels.clear();
}

void IoLoop::cleanup() {
    m_dead = true;
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    for (auto& [id, c] : m_channels)
        endChannel(c, "The connection is closed");
    m_channels.clear();
    // Commands that arrive from now on fail at once; their results still complete.
    runCommands();
    for (ssh_key key : m_keys)
        ssh_key_free(key);
    m_keys.clear();
    if (m_event) {
        if (m_session)
            ssh_event_remove_session(m_event, m_session);
        ssh_event_free(m_event);
        m_event = nullptr;
    }
    if (m_session) {
        ssh_free(m_session); // closes the transport socket
        m_session = nullptr;
    }
}

// ---- SshChannel ----

SshChannel::SshChannel(std::shared_ptr<IoLoop> loop, int id)
    : m_loop(std::move(loop))
    , m_id(id) {}

SshChannel::~SshChannel() {
    close();
}

void SshChannel::write(QByteArray data) {
    if (!m_open)
        throw Error("The channel is closed");
    m_loop->post([id = m_id, data = std::move(data)](IoLoop& loop) { loop.writeChannel(id, data); });
}

void SshChannel::resize(int cols, int rows) {
    if (!m_open)
        throw Error("The channel is closed");
    m_loop->post([id = m_id, cols, rows](IoLoop& loop) { loop.resizeChannel(id, cols, rows); });
}

void SshChannel::close() {
    if (!m_open)
        return;
    m_open = false;
    m_loop->post([id = m_id](IoLoop& loop) { loop.closeChannel(id); });
}

void SshChannel::consumed(qint64 bytes) {
    const qint64 before = m_flow->unparsed.fetch_sub(bytes);
    if (before >= FlowControl::kLowWater && before - bytes < FlowControl::kLowWater)
        m_loop->wake();
}

void SshChannel::listen(Listener listener) {
    m_listener = std::move(listener);
    for (auto& waiting : std::exchange(m_waiting, {}))
        deliver(waiting.data, waiting.isStderr);
    if (std::exchange(m_doneWaiting, false))
        markDone();
}

void SshChannel::deliver(const QByteArray& data, bool isStderr) {
    if (!m_open)
        return;
    if (!m_listener) {
        m_waiting.push_back({data, isStderr});
        return;
    }
    auto& sink = isStderr ? m_listener->onStderr : m_listener->onStdout;
    if (sink)
        sink(data);
    else
        consumed(data.size());
}

void SshChannel::markDone() {
    if (!m_open)
        return;
    if (!m_listener) {
        m_doneWaiting = true;
        return;
    }
    m_open = false;
    if (m_listener->onDone)
        m_listener->onDone();
}

// ---- SshConnection ----

namespace {
// Hands a request to the I/O thread; once the connection is closed its result fails at once.
template <typename T, typename Fn> AsyncResult<T> request(bool closed, IoLoop& loop, Fn fn) {
    AsyncResult<T> result;
    if (closed)
        result.reject("The connection is closed");
    else
        loop.post([fn = std::move(fn), result](IoLoop& io) { fn(io, result); });
    return result;
}
} // namespace

SshConnection::SshConnection()
    : m_loop(std::make_shared<IoLoop>()) {
    m_loop->start();
}

SshConnection::~SshConnection() {
    close();
}

AsyncResult<Unit> SshConnection::connectTcp(const QString& host, int port) {
    return request<Unit>(m_closed, *m_loop, [host = host.toStdString(), port](IoLoop& loop, auto result) {
        loop.doTcp(host, port, result);
    });
}

void SshConnection::adoptSocket(int fd, const QString& host, int port) {
    if (m_closed) {
        ::close(fd);
        return;
    }
    m_loop->post([fd, host = host.toStdString(), port](IoLoop& loop) { loop.adoptSocket(fd, host, port); });
}

AsyncResult<HostKeyInfo> SshConnection::handshake(const Credentials& credentials) {
    return request<HostKeyInfo>(m_closed, *m_loop, [credentials](IoLoop& loop, auto result) {
        loop.doHandshake(credentials, result);
    });
}

AsyncResult<Unit> SshConnection::authenticate() {
    return request<Unit>(m_closed, *m_loop, [](IoLoop& loop, auto result) { loop.doAuthenticate(result); });
}

AsyncResult<std::shared_ptr<SshChannel>> SshConnection::openShell(int cols, int rows) {
    return request<std::shared_ptr<SshChannel>>(m_closed, *m_loop, [cols, rows](IoLoop& loop, auto result) {
        loop.doOpenShell(cols, rows, std::nullopt, result);
    });
}

AsyncResult<std::shared_ptr<SshChannel>> SshConnection::openExec(const QString& command) {
    return request<std::shared_ptr<SshChannel>>(m_closed, *m_loop,
                                                [command = command.toStdString()](IoLoop& loop, auto result) {
                                                    loop.doOpenShell(0, 0, command, result);
                                                });
}

AsyncResult<QByteArray> SshConnection::exec(const QString& command) {
    return request<QByteArray>(
        m_closed, *m_loop,
        [command = command.toStdString()](IoLoop& loop, auto result) { loop.doExec(command, result); });
}

AsyncResult<int> SshConnection::openTunnel(const QString& host, int port) {
    return request<int>(m_closed, *m_loop, [host = host.toStdString(), port](IoLoop& loop, auto result) {
        loop.doOpenTunnel(host, port, result);
    });
}

void SshConnection::close() {
    if (m_closed)
        return;
    m_closed = true;
    m_loop->abort();
}

} // namespace otterterm::ssh
