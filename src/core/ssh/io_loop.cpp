/*
 * Runs one SSH connection on its own detached thread. Other threads hand it work through post(),
 * which queues a command under a mutex and writes to an eventfd. Each turn, run() drains that
 * queue and, once authenticated, sends keep-alives, accepts forwarded connections and pumps every
 * channel, then sleeps in poll() on the wake fd, the session socket, the channels' own descriptors
 * and the forward listeners. Commands are used in order: doTcp, doHandshake, doAuthenticate (and
 * doAnswerQuestions while questions remain), then the channel and forward openers. Each channel
 * lives in m_channels under an id from m_nextId and leaves through endChannel or closeChannel;
 * cleanup tears everything down before freeing the session.
 */
#include "core/ssh/io_loop.h"

#include "core/remote_locale.h"
#include "core/secret_text.h"
#include "core/ssh/agent_socket.h"
#include "core/ssh/exec_channel.h"
#include "core/ssh/session_error.h"
#include "core/ssh/sftp_channel.h"
#include "core/ssh/ssh_handshake.h"
#include "core/ssh/stream_channel.h"
#include "core/ssh/tcp_connector.h"
#include "core/ssh/tunnel_channel.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Declared in libssh/server.h, which would pull in the whole server API.
extern "C" int ssh_send_keepalive(ssh_session session);

namespace otterterm::ssh {

namespace {

// Also bounds how long waitForEvents sleeps, so a keep-alive is due at most about this long after
// the loop goes idle.
constexpr auto kKeepaliveInterval = std::chrono::seconds(10);

// OpenSSH's sshd answers every write to a pty whose echo is off with an SSH_MSG_IGNORE as long as the
// write, and it writes all the input it holds at once. libssh drops the connection on any packet over
// 256 KiB ("Packet len too high"), so a pty channel on OpenSSH never has more than this in flight.
constexpr uint32_t kOpenSshPtyInFlight = 192 * 1024;

// The I/O threads are detached so that closing never blocks the UI thread. When the application
// object goes away they are told to stop and waited for (briefly), so none of them still runs libssh
// or posts results while the process tears down.
class IoThreads {
public:
    static IoThreads& instance() {
        static IoThreads* threads = new IoThreads; // outlives every static destructor
        return *threads;
    }
    // Registers the Qt post routine once, on the first add that finds a QCoreApplication; loops
    // are held as weak_ptr, so the registry never keeps one alive.
    void add(const std::shared_ptr<IoLoop>& loop) {
        std::lock_guard lock(m_mutex);
        if (!m_hooked && QCoreApplication::instance()) {
            qAddPostRoutine(&IoThreads::shutdown);
            m_hooked = true;
        }
        m_loops.push_back(loop);
    }
    // Called by each thread after it dropped its own reference; prunes expired entries and wakes
    // shutdown's wait.
    void finished() {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_loops, [](auto& w) { return w.expired(); });
        m_cv.notify_all();
    }
    bool shuttingDown() const { return m_shuttingDown; }

private:
    // The flag is set before locking, so ioThreadsShuttingDown turns true even while a thread
    // holds the mutex; wait_for releases the mutex while waiting, so finished() can prune and
    // notify.
    static void shutdown() {
        auto& self = instance();
        self.m_shuttingDown = true;
        std::unique_lock lock(self.m_mutex);
        for (auto& weak : self.m_loops) {
            if (auto loop = weak.lock())
                loop->abort();
        }
        // Gives up after three seconds, so a loop stuck in a call cannot hold up process exit.
        self.m_cv.wait_for(lock, std::chrono::seconds(3), [&] {
            return std::all_of(self.m_loops.begin(), self.m_loops.end(), [](auto& w) { return w.expired(); });
        });
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::weak_ptr<IoLoop>> m_loops;
    bool m_hooked = false;
    std::atomic<bool> m_shuttingDown{false};
};

} // namespace

bool ioThreadsShuttingDown() {
    return IoThreads::instance().shuttingDown();
}

// Non-blocking, so wake() never blocks; the counter adds up every write, and one read in
// waitForEvents clears it however many wakes came.
IoLoop::IoLoop()
    : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// m_abortFd is a dup of the session socket made in adoptSocket; it is closed here because nothing
// else owns it.
IoLoop::~IoLoop() {
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    const int abortFd = m_abortFd.load();
    if (abortFd >= 0)
        ::close(abortFd);
}

// Must be called on an IoLoop owned by a shared_ptr, since shared_from_this needs one; the
// thread's own copy keeps the loop alive while run() executes.
void IoLoop::start() {
    IoThreads::instance().add(shared_from_this());
    std::thread([self = shared_from_this()]() mutable {
        self->run();
        // Dropped before finished(), so when this was the last owner the destructor runs on this
        // thread and the registry sees the entry expired.
        self.reset();
        // The thread is detached: free its OpenSSL state before anyone can see it finished,
        // or OpenSSL's exit cleanup may run while it is still torn down.
        OPENSSL_thread_stop();
        IoThreads::instance().finished();
    }).detach();
}

// Callable from any thread; the command runs on the I/O thread at the start of its next turn.
void IoLoop::post(std::function<void(IoLoop&)> fn) {
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(fn));
    }
    wake();
}

void IoLoop::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
}

// Callable from any thread. Shutting down the dup'd socket makes pending and later libssh reads
// and writes on the session socket fail rather than wait, and wake() ends a sleeping poll().
void IoLoop::abort() {
    m_stop = true;
    const int fd = m_abortFd.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    wake();
}

void IoLoop::run() {
    while (true) {
        // Commands run before the stop check; those still queued when stopping are run by cleanup
        // instead.
        runCommands();
        if (m_stop)
            break;
        bool more = false;
        if (m_authenticated && !m_dead) {
            // Before the channels are served: a keep-alive reads the packets that have come, and data
            // it leaves in a channel's buffer would otherwise wait in libssh while the loop sleeps.
            if (Clock::now() >= m_nextKeepalive) {
                // The first call collects the answer to the previous request (if it came), the
                // second sends a new one only when none is outstanding. Failures are ignored.
                ssh_send_keepalive(m_session);
                ssh_send_keepalive(m_session);
                m_nextKeepalive = Clock::now() + kKeepaliveInterval;
            }
            pumpChannels(more);
            // Checked after pumping so a failure that reading exposed ends the channels this turn;
            // continue skips the wait, and on later turns m_dead keeps this branch from running.
            if (!ssh_is_connected(m_session) ||
                (ssh_get_status(m_session) & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
                transportGone(sessionError(m_session));
                continue;
            }
        }
        waitForEvents(more);
    }
    cleanup();
}

// Swapping under the lock lets commands run without holding the mutex; a command that posts again
// lands in the next batch, and its wake() makes the next poll() return at once.
void IoLoop::runCommands() {
    std::deque<std::function<void(IoLoop&)>> batch;
    {
        std::lock_guard lock(m_queueMutex);
        batch.swap(m_queue);
    }
    for (auto& fn : batch)
        fn(*this);
}

void IoLoop::pumpChannels(bool& more) {
    m_activity.packetsArrived = false;
    // A zero timeout processes whatever packets have come without blocking, dispatching the
    // channel and session callbacks.
    ssh_event_dopoll(m_event, 0);
    m_forwards.acceptConnections(m_session);
    // next is taken before pump, because endChannel erases the current entry and invalidates it.
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        std::string error;
        auto next = std::next(it);
        if (!it->second->pump(more, error))
            endChannel(it, error);
        it = next;
    }
    // Checked after every channel had its turn: reading a later channel can take in a window
    // adjust for an earlier one.
    for (const auto& [id, channel] : m_channels) {
        if (channel->canSendMore())
            more = true;
    }
    if (m_activity.packetsArrived)
        more = true;
}

void IoLoop::waitForEvents(bool more) {
    std::vector<pollfd> fds;
    // fds[0] is the wake fd; notePolled and the drain below rely on that position.
    fds.push_back({m_wakeFd, POLLIN, 0});
    // Before authentication only the wake fd is polled, with no timeout, so the loop sleeps until
    // a command is posted.
    int timeout = -1;
    size_t listeners = 0; // where the forwards' listening sockets start in fds
    if (m_authenticated && !m_dead) {
        short events = POLLIN;
        if (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING)
            events |= POLLOUT;
        fds.push_back({ssh_get_fd(m_session), events, 0});
        for (const auto& [id, channel] : m_channels)
            channel->addPollFds(fds);
        // Nonzero only in this branch, where at least the wake fd and the session socket precede
        // the listeners.
        listeners = fds.size();
        m_forwards.addPollFds(fds);
        const auto untilKeepalive =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_nextKeepalive - Clock::now()).count();
        // One millisecond is added so poll() does not return just before the deadline: 2400 ms
        // left gives 2401, and a deadline already passed gives 1.
        timeout = static_cast<int>(std::max<long long>(0, untilKeepalive) + 1);
    }
    if (more)
        timeout = 0;
    ::poll(fds.data(), fds.size(), timeout);
    if (listeners)
        m_forwards.notePolled(fds.data() + listeners);
    // Draining the counter lets the next poll() sleep again instead of returning at once.
    if (fds[0].revents & POLLIN) {
        uint64_t v;
        [[maybe_unused]] auto n = ::read(m_wakeFd, &v, sizeof v);
    }
}

void IoLoop::doTcp(const std::string& host, int port, AsyncResult<Unit> result) {
    if (m_stop) {
        result.reject(kConnectionClosed);
        return;
    }
    std::string error;
    const int fd = TcpConnector(m_wakeFd, m_stop).connect(host, port, error);
    if (fd < 0) {
        result.reject(error);
        return;
    }
    adoptSocket(fd, host, port);
    result.resolve(Unit{});
}

// The dup gives abort() a descriptor of its own to shut down, kept open until the destructor;
// checking m_stop after storing it honours an abort that came while connecting.
void IoLoop::adoptSocket(int fd, std::string host, int port) {
    m_fd = fd;
    m_host = std::move(host);
    m_port = port;
    m_abortFd = ::dup(fd);
    if (m_stop)
        ::shutdown(fd, SHUT_RDWR);
}

// Needs a connected socket and no session yet. The socket leaves m_fd at once: it is closed here
// if the keys fail to load, otherwise it passes to the session, which closes it when freed.
void IoLoop::doHandshake(Credentials credentials, AsyncResult<HostKeyInfo> result) {
    if (m_stop || m_fd < 0 || m_session) {
        result.reject(kConnectionClosed);
        return;
    }
    const int fd = std::exchange(m_fd, -1);
    // The private keys are read when the client is made, before the key exchange.
    if (const auto error =
            m_keys.load(credentials.privateKeyPem.value_or(QString()), credentials.passphrase)) {
        ::close(fd);
        result.reject(*error);
        return;
    }
    m_password = std::move(credentials.password);
    if (credentials.agentSocket)
        m_agentSocket = credentials.agentSocket->toStdString();
    m_session = newClientSession(fd, m_host, m_port, credentials.username.toStdString());
    ssh_callbacks_init(&m_sessionCallbacks);
    m_sessionCallbacks.userdata = this;
    // Lets the server open agent channels; acceptAgentChannel decides whether one is taken.
    m_sessionCallbacks.channel_open_request_auth_agent_function = [](ssh_session, void* self) {
        return static_cast<IoLoop*>(self)->acceptAgentChannel();
    };
    ssh_set_callbacks(m_session, &m_sessionCallbacks);
    std::string error;
    const auto key = exchangeKeys(m_session, error);
    if (!key) {
        // The session stays in m_session so cleanup frees it; m_dead marks its transport unusable.
        m_dead = true;
        result.reject(error);
        return;
    }
    result.resolve(*key);
}

void IoLoop::doAuthenticate(bool askUser, AsyncResult<AuthStep> result) {
    if (failIfClosed(result))
        return;
    // The password is moved out so only the Authentication holds it; the keys and the agent path
    // are cleared after start whatever the outcome.
    m_login = std::make_unique<Authentication>(m_session, std::exchange(m_password, std::nullopt), askUser);
    const AuthResult outcome = m_login->start(m_agentSocket, m_keys);
    m_keys.clear();
    m_agentSocket.reset();
    settleLogin(outcome, result);
}

// Each answer is copied and its QString wiped at once. A nullopt answers cancels a login that is
// waiting, and the copied texts are wiped on every path that does not hand them on.
void IoLoop::doAnswerQuestions(std::optional<QStringList>& answers, AsyncResult<AuthStep> result) {
    std::vector<std::string> texts;
    if (answers) {
        for (QString& answer : *answers) {
            texts.push_back(answer.toStdString());
            wipe(answer);
        }
    }
    if (answers && live() && m_login) {
        settleLogin(m_login->answer(texts), result);
        return;
    }
    for (std::string& text : texts)
        wipe(text);
    if (failIfClosed(result))
        return;
    if (!m_login) {
        result.reject("No login question is waiting");
        return;
    }
    m_login.reset();
    result.reject("Login cancelled");
}

// Questions keep m_login for the next round; any other outcome drops it.
void IoLoop::settleLogin(AuthResult outcome, const AsyncResult<AuthStep>& result) {
    if (outcome == AuthResult::questions) {
        result.resolve(m_login->round());
        return;
    }
    m_login.reset();
    if (outcome == AuthResult::connectionLost) {
        m_dead = true;
        result.reject(sessionError(m_session));
        return;
    }
    if (outcome == AuthResult::refused) {
        result.reject("All authentication methods failed");
        return;
    }
    // From here the loop drives the session: non-blocking I/O, an event for ssh_event_dopoll, and
    // the byte counter that readStream compares across reads.
    ssh_set_blocking(m_session, 0);
    m_event = ssh_event_new();
    ssh_event_add_session(m_event, m_session);
    ssh_set_counters(m_session, &m_activity.transport, nullptr);
    m_authenticated = true;
    m_nextKeepalive = Clock::now() + kKeepaliveInterval;
    result.resolve(std::nullopt);
}

// The session is made blocking so the open and start's requests wait for the server's replies,
// which holds up every other channel meanwhile; it returns to non-blocking for the loop. On any
// error the channel is freed and null returned.
ssh_channel IoLoop::openSessionChannel(const std::function<std::string(ssh_channel)>& start,
                                       std::string& error) {
    ssh_set_blocking(m_session, 1);
    ssh_channel ch = ssh_channel_new(m_session);
    if (!ch || ssh_channel_open_session(ch) != SSH_OK)
        error = "Could not open a session channel: " + sessionError(m_session);
    else
        error = start(ch);
    ssh_set_blocking(m_session, 0);
    if (error.empty())
        return ch;
    if (ch)
        ssh_channel_free(ch);
    return nullptr;
}

ssh_channel IoLoop::openSessionChannel(const std::optional<std::string>& command, int cols, int rows,
                                       bool forwardAgent, std::string& error) {
    return openSessionChannel(
        [&](ssh_channel ch) -> std::string {
            // Asks for no reply: a server that does not forward agents just leaves it out.
            if (forwardAgent)
                ssh_channel_request_auth_agent(ch);
            // Read once: the process's locale does not change while it runs.
            static const auto locale = remoteLocaleVariables(processLocaleVariables());
            // Servers refuse the names they do not accept; that is no reason to fail.
            for (const auto& [name, value] : locale)
                ssh_channel_request_env(ch, name.c_str(), value.c_str());
            // A command runs without a pty; only the interactive shell gets one, so cols and rows
            // matter only then, which is why doExec passes zero.
            if (command) {
                if (ssh_channel_request_exec(ch, command->c_str()) != SSH_OK)
                    return "The server refused the command: " + sessionError(m_session);
            } else if (ssh_channel_request_pty_size(ch, "xterm-256color", cols, rows) != SSH_OK) {
                return "The server refused the pseudo-terminal: " + sessionError(m_session);
            } else if (ssh_channel_request_shell(ch) != SSH_OK) {
                return "The server refused the shell: " + sessionError(m_session);
            }
            return {};
        },
        error);
}

// The in-flight limit applies only to interactive shells on servers that report an OpenSSH
// version. m_forwardedAgent is kept for later agent channel requests, and a shell without
// forwarding leaves it set.
void IoLoop::doOpenShell(int cols, int rows, const std::optional<std::string>& command,
                         const std::optional<std::string>& forwardedAgent,
                         AsyncResult<std::shared_ptr<SshChannel>> result) {
    if (failIfClosed(result))
        return;
    std::string error;
    ssh_channel ch = openSessionChannel(command, cols, rows, forwardedAgent.has_value(), error);
    if (!ch) {
        result.reject(error);
        return;
    }
    if (forwardedAgent)
        m_forwardedAgent = forwardedAgent;
    // Ids come from one counter shared by every kind of channel, so a handle's id names exactly
    // one entry of m_channels.
    const int id = ++m_nextId;
    auto handle = std::make_shared<SshChannel>(shared_from_this(), id);
    auto channel = std::make_unique<StreamChannel>(ch, m_activity, handle);
    if (!command && ssh_get_openssh_version(m_session) > 0)
        channel->limitInFlight(kOpenSshPtyInFlight);
    m_channels.emplace(id, std::move(channel));
    result.resolve(handle);
}

void IoLoop::doExec(const std::string& command, AsyncResult<QByteArray> result) {
    if (failIfClosed(result))
        return;
    std::string error;
    ssh_channel ch = openSessionChannel(command, 0, 0, false, error);
    if (!ch) {
        result.reject(error);
        return;
    }
    // The result is not settled here: it goes to the ExecChannel with the channel.
    m_channels.emplace(++m_nextId, std::make_unique<ExecChannel>(ch, m_activity, result));
}

// Runs inside a libssh callback while packets are read, possibly during pumpChannels' iteration;
// inserting into the map keeps its iterators valid. Returning null refuses the request.
ssh_channel IoLoop::acceptAgentChannel() {
    if (!m_forwardedAgent)
        return nullptr;
    const int fd = connectToAgent(*m_forwardedAgent);
    if (fd < 0)
        return nullptr;
    ssh_channel ch = ssh_channel_new(m_session);
    if (!ch) {
        ::close(fd);
        return nullptr;
    }
    // Served like a tunnel: the agent's socket on one side, the channel on the other.
    m_channels.emplace(++m_nextId, std::make_unique<TunnelChannel>(ch, m_activity, fd));
    // Makes the loop take another turn without sleeping, so the new channel is served at once.
    m_activity.packetsArrived = true;
    return ch;
}

void IoLoop::doOpenSftp(AsyncResult<std::shared_ptr<SftpClient>> result) {
    if (failIfClosed(result))
        return;
    std::string error;
    ssh_channel ch = openSessionChannel(
        [&](ssh_channel ch) -> std::string {
            if (ssh_channel_request_subsystem(ch, "sftp") != SSH_OK)
                return "The server refused the sftp subsystem: " + sessionError(m_session);
            return {};
        },
        error);
    if (!ch) {
        result.reject(error);
        return;
    }
    const int id = ++m_nextId;
    auto handle = std::make_shared<SftpClient>(shared_from_this(), id);
    std::weak_ptr<SftpClient> weak = handle;
    // The channel's end reaches the handle, so its owner can open a new one.
    auto ready = [result, handle](const std::string* error) mutable {
        if (error)
            result.reject(*error);
        else
            result.resolve(handle);
        handle.reset();
    };
    auto ended = [weak] {
        postToUi([weak] {
            if (auto h = weak.lock())
                h->markClosed();
        });
    };
    m_channels.emplace(id, std::make_unique<SftpChannel>(ch, m_activity, std::move(ready), std::move(ended)));
}

// Null both for an unknown id and for a channel of another kind.
SftpChannel* IoLoop::sftpChannel(int id) {
    auto it = m_channels.find(id);
    return it == m_channels.end() ? nullptr : dynamic_cast<SftpChannel*>(it->second.get());
}

void IoLoop::doOpenTunnel(const std::string& host, int port, AsyncResult<int> result) {
    if (failIfClosed(result))
        return;
    ssh_set_blocking(m_session, 1);
    ssh_channel ch = ssh_channel_new(m_session);
    const int rc = ch ? ssh_channel_open_forward(ch, host.c_str(), port, "localhost", 0) : SSH_ERROR;
    ssh_set_blocking(m_session, 0);
    if (rc != SSH_OK) {
        const std::string error = "Could not open a tunnel to " + host + ":" + std::to_string(port) + ": " +
                                  sessionError(m_session);
        if (ch)
            ssh_channel_free(ch);
        result.reject(error);
        return;
    }
    // sv[0] stays with the TunnelChannel, made non-blocking for the loop; sv[1] is handed to the
    // caller blocking, and the caller owns it.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        ssh_channel_free(ch);
        result.reject(std::string("Could not create a socket pair: ") + std::strerror(errno));
        return;
    }
    ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
    m_channels.emplace(++m_nextId, std::make_unique<TunnelChannel>(ch, m_activity, sv[0]));
    result.resolve(sv[1]);
}

void IoLoop::doStartForward(const ForwardSpec& spec, AsyncResult<int> result) {
    if (failIfClosed(result))
        return;
    std::string error;
    int id = -1;
    switch (spec.kind) {
    case ForwardKind::local:
        id = m_forwards.startLocal(spec, error);
        break;
    case ForwardKind::remote:
        id = m_forwards.startRemote(m_session, spec, error);
        break;
    case ForwardKind::dynamic:
        id = m_forwards.startDynamic(spec, error);
        break;
    }
    if (id < 0)
        result.reject(error);
    else
        result.resolve(id);
}

void IoLoop::doStopForward(int id, AsyncResult<Unit> result) {
    // A null session makes stop leave the wire alone; the result resolves either way.
    m_forwards.stop(live() ? m_session : nullptr, id);
    result.resolve(Unit{});
}

// Data for an unknown id is dropped; queued data goes out on the channel's next pump, as far as
// the window allows.
void IoLoop::writeChannel(int id, const QByteArray& data) {
    auto it = m_channels.find(id);
    if (it != m_channels.end())
        it->second->queueInput({data.constData(), static_cast<size_t>(data.size())});
}

void IoLoop::resizeChannel(int id, int cols, int rows) {
    auto it = m_channels.find(id);
    // A failed window-change request ends the channel, telling its owner through finish.
    if (it != m_channels.end() && m_authenticated && !m_dead && !it->second->resize(cols, rows))
        endChannel(it, "Could not change the window size: " + sessionError(m_session));
}

// Unlike endChannel, finish is not called: the close was asked for, so nobody is told.
void IoLoop::closeChannel(int id) {
    auto it = m_channels.find(id);
    if (it == m_channels.end())
        return;
    it->second->release(!m_dead);
    m_channels.erase(it);
}

// Released before finish and erase; the destructor then finds m_channel null and does nothing
// more.
void IoLoop::endChannel(std::map<int, std::unique_ptr<IoChannel>>::iterator it, const std::string& error) {
    it->second->release(!m_dead);
    it->second->finish(error);
    m_channels.erase(it);
}

// Forwards close first so no new connections arrive; every channel ends with the transport's
// error.
void IoLoop::transportGone(const std::string& error) {
    m_dead = true;
    m_forwards.closeAll();
    while (!m_channels.empty())
        endChannel(m_channels.begin(), error);
}

// m_dead is set first so releasing channels sends nothing on the wire; channels end before the
// session is freed because their release uses it, and the event drops the session before ssh_free.
void IoLoop::cleanup() {
    m_dead = true;
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    m_forwards.closeAll();
    while (!m_channels.empty())
        endChannel(m_channels.begin(), kConnectionClosed);
    // Commands that arrive from now on fail at once; their results still complete.
    runCommands();
    m_keys.clear();
    m_password.reset();
    m_login.reset();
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

} // namespace otterterm::ssh
