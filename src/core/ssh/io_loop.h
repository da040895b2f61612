#pragma once

#include "core/ssh/async_result.h"
#include "core/ssh/authentication.h"
#include "core/ssh/forwards.h"
#include "core/ssh/io_channel.h"
#include "core/ssh/sftp_client.h"
#include "core/ssh/ssh_connection.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <libssh/libssh.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace otterterm::ssh {

class SftpChannel;

// Every request on a connection that has been closed (or lost) fails with this text.
inline constexpr const char* kConnectionClosed = "The connection is closed";

// The I/O thread of one connection: it runs the connection's libssh session and all of its
// channels, and takes requests from the UI thread through post(). Everything below "I/O thread
// only" runs on that thread.
class IoLoop : public std::enable_shared_from_this<IoLoop> {
public:
    IoLoop();
    ~IoLoop();

    void start();

    // Any thread.
    void post(std::function<void(IoLoop&)> fn);
    void wake();
    void abort();

    // ---- I/O thread only below ----

    void doTcp(const std::string& host, int port, AsyncResult<Unit> result);
    void adoptSocket(int fd, std::string host, int port);
    void doHandshake(Credentials credentials, AsyncResult<HostKeyInfo> result);
    void doAuthenticate(bool askUser, AsyncResult<AuthStep> result);
    void doAnswerQuestions(std::optional<QStringList>& answers, AsyncResult<AuthStep> result);
    // With a command: an exec request without a pseudo-terminal; else a pty and a shell, which asks
    // for agent forwarding when given the local agent's socket.
    void doOpenShell(int cols, int rows, const std::optional<std::string>& command,
                     const std::optional<std::string>& forwardedAgent,
                     AsyncResult<std::shared_ptr<SshChannel>> result);
    void doExec(const std::string& command, AsyncResult<QByteArray> result);
    void doOpenTunnel(const std::string& host, int port, AsyncResult<int> result);
    void doOpenSftp(AsyncResult<std::shared_ptr<SftpClient>> result);
    // The SFTP channel of that id, or null once it has ended.
    SftpChannel* sftpChannel(int id);
    void doStartForward(const ForwardSpec& spec, AsyncResult<int> result);
    void doStopForward(int id, AsyncResult<Unit> result);
    void writeChannel(int id, const QByteArray& data);
    void resizeChannel(int id, int cols, int rows);
    // Closed by the UI side: nothing more to tell it.
    void closeChannel(int id);

private:
    using Clock = std::chrono::steady_clock;

    void run();
    void runCommands();
    void pumpChannels(bool& more);
    void waitForEvents(bool more);
    void transportGone(const std::string& error);
    void cleanup();
    bool live() const { return !m_stop && m_session && !m_dead; }
    bool failIfClosed(const auto& result) {
        if (live())
            return false;
        result.reject(kConnectionClosed);
        return true;
    }
    // Opens a session channel running the command, or a shell on a pty of that size; on failure
    // returns null with the reason in error.
    ssh_channel openSessionChannel(const std::optional<std::string>& command, int cols, int rows,
                                   bool forwardAgent, std::string& error);
    // A connection the server opens to the forwarded agent, piped to the local one; null refuses it
    // (forwarding was not asked for, or the local agent cannot be reached).
    ssh_channel acceptAgentChannel();
    // Opens a session channel and runs start on it, which returns the reason when it fails.
    ssh_channel openSessionChannel(const std::function<std::string(ssh_channel)>& start, std::string& error);
    void endChannel(std::map<int, std::unique_ptr<IoChannel>>::iterator it, const std::string& error);
    // Yields the round that waits, or ends the login with its outcome.
    void settleLogin(AuthResult outcome, const AsyncResult<AuthStep>& result);

    int m_wakeFd;
    std::atomic<int> m_abortFd{-1};
    std::atomic<bool> m_stop{false};
    std::mutex m_queueMutex;
    std::deque<std::function<void(IoLoop&)>> m_queue;

    ssh_session m_session = nullptr;
    ssh_event m_event = nullptr;
    bool m_authenticated = false;
    bool m_dead = false;
    std::optional<QString> m_password;
    PrivateKeys m_keys;
    std::optional<std::string> m_agentSocket;    // whose keys authentication tries first
    std::optional<std::string> m_forwardedAgent; // set once a shell asked for agent forwarding
    ssh_callbacks_struct m_sessionCallbacks{};
    std::unique_ptr<Authentication> m_login; // from authenticate until the login ends
    int m_fd = -1;                           // transport socket until the handshake hands it to libssh
    std::string m_host;
    int m_port = 22;
    std::map<int, std::unique_ptr<IoChannel>> m_channels;
    int m_nextId = 0;
    ChannelActivity m_activity;
    Forwards m_forwards{m_activity, [this](std::unique_ptr<IoChannel> channel) {
                            m_channels.emplace(++m_nextId, std::move(channel));
                        }};
    Clock::time_point m_nextKeepalive;
};

} // namespace otterterm::ssh
