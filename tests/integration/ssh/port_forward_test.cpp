// Port forwards of a terminal session through a real sshd: local, remote and SOCKS5, with curl as the
// client and Python's HTTP server as the destination.
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "loopback.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"
#include "test_logins.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace otterterm;
using otterterm::test::connectTo;
using otterterm::test::freePort;
using otterterm::test::readFile;
using otterterm::test::RefusedPort;
using otterterm::test::runProgram;
using otterterm::test::SshServer;
using otterterm::test::TempDir;

namespace {

// Gives every wait in these tests a 15-second limit unless a caller passes another.
bool waitUntil(const auto& done, int timeoutMs = 15000) {
    return test::waitUntil(done, timeoutMs);
}

// Probes a port by connecting to it. A socket that connects is closed at once so probes never pile
// up open connections, and only a successful connect counts as listening.
bool listening(int port) {
    const int s = connectTo(port);
    if (s >= 0)
        ::close(s);
    return s >= 0;
}

// Python's HTTP server on 127.0.0.1 serving a folder with one file of random bytes.
class HttpServer {
public:
    // The port is picked before the fork so parent and child agree on it. The file is written
    // before the fork so the child serves it whole. The seed 7 makes the bytes the same on every
    // run.
    explicit HttpServer(size_t fileSize)
        : m_port(freePort()) {
        std::mt19937 random(7);
        m_content.resize(fileSize);
        for (auto& c : m_content)
            c = static_cast<char>(random());
        std::ofstream(m_dir.path() + "/file.bin", std::ios::binary) << m_content;
        m_pid = ::fork();
        // The child serves the temp folder because it changes into it first. execlp returns only
        // on failure, and _exit(127) then leaves without running the parent's destructors or test
        // code.
        if (m_pid == 0) {
            ::chdir(m_dir.path().c_str());
            const std::string port = std::to_string(m_port);
            execlp("python3", "python3", "-m", "http.server", "--bind", "127.0.0.1", port.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        // The result is ignored, so a server that never starts shows up later as failed fetches
        // rather than failing here.
        test::waitUntil([&] { return listening(m_port); }, 15000);
    }
    // SIGTERM stops the Python server and waitpid reaps it, so no child outlives the suite.
    ~HttpServer() {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    int port() const { return m_port; }
    const std::string& content() const { return m_content; }

private:
    TempDir m_dir;
    int m_port;
    pid_t m_pid = -1;
    std::string m_content;
};

class PortForwardTest : public ::testing::Test {
protected:
    // One sshd and one HTTP server are shared by every test in the suite. The file is 3 * 1024 *
    // 1024 + 17 = 3145745 bytes, an odd size that is not a whole number of any power-of-two
    // buffer.
    static void SetUpTestSuite() {
        server = new SshServer();
        server->start();
        http = new HttpServer(3 * 1024 * 1024 + 17);
    }
    // Deleted in the reverse order of creation.
    static void TearDownTestSuite() {
        delete http;
        delete server;
    }

    // Each test gets fresh known hosts in its own temp dirs and a new session. The session must
    // leave connecting, end up connected and offer a forward manager before any forward is
    // started.
    void SetUp() override {
        m_knownHosts = KnownHosts::load(m_dataDirs.root());
        m_manager = std::make_unique<SshSessionManager>(m_knownHosts.get());
        m_session = m_manager->open(test::passwordLogin(*server), test::trustHostKey, false);
        ASSERT_TRUE(waitUntil([&] { return m_session->state() != SessionState::connecting; }));
        ASSERT_EQ(m_session->state(), SessionState::connected);
        ASSERT_TRUE(m_session->forwards());
    }

    // Starts a forward and waits for it; on failure returns null and puts the error's text in error.
    std::shared_ptr<ActiveForward> start(const ForwardSpec& spec, std::string* error = nullptr) {
        // The optional tells "still running" apart from "finished with no forward", so the wait
        // below can end on a failure too.
        std::optional<std::shared_ptr<ActiveForward>> started;
        auto task = [&]() -> QCoro::Task<> {
            try {
                started = co_await m_session->forwards()->start(spec);
            } catch (const std::exception& e) {
                if (error)
                    *error = e.what();
                // A failed start still sets a value (null), so the wait ends at once instead of
                // running to its timeout.
                started = nullptr;
            }
        };
        task();
        EXPECT_TRUE(waitUntil([&] { return started.has_value(); }));
        // On timeout started stays empty and value_or gives null, matching the failure result.
        return started.value_or(nullptr);
    }

    // Fetches url with curl (and its extra options); the body, or "curl failed".
    static std::string fetch(const std::vector<std::string>& options, const std::string& url) {
        TempDir dir;
        std::vector<std::string> argv = {"curl", "-sS", "--max-time", "60", "-o", dir.path() + "/body"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(url);
        if (runProgram(argv, dir.path() + "/log") != 0)
            return "curl failed: " + readFile(dir.path() + "/log");
        return readFile(dir.path() + "/body");
    }

    static std::string fileUrl(const std::string& host, int port) {
        return "http://" + host + ":" + std::to_string(port) + "/file.bin";
    }

    static SshServer* server;
    static HttpServer* http;
    test::TempAppDirs m_dataDirs;
    std::unique_ptr<KnownHosts> m_knownHosts;
    std::unique_ptr<SshSessionManager> m_manager;
    SshSession* m_session = nullptr;
};
SshServer* PortForwardTest::server = nullptr;
HttpServer* PortForwardTest::http = nullptr;

TEST_F(PortForwardTest, LocalForwardCarriesAnHttpFetch) {
    const int port = freePort();
    auto forward = start({ForwardKind::local, port, "127.0.0.1", http->port()});
    ASSERT_TRUE(forward);
    EXPECT_TRUE(fetch({}, fileUrl("127.0.0.1", port)) == http->content());
    // Several fetches at once through the one forward.
    std::vector<pid_t> children;
    // Eight children fetch at once through the same listener. Each reports a match as exit status
    // 0 and a mismatch as 1, and _exit keeps the children from running gtest's teardown.
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0)
            _exit(fetch({}, fileUrl("127.0.0.1", port)) == http->content() ? 0 : 1);
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST_F(PortForwardTest, LocalForwardListensOnLoopbackOnly) {
    const int port = freePort();
    ASSERT_TRUE(start({ForwardKind::local, port, "127.0.0.1", http->port()}));
    std::string error;
    EXPECT_FALSE(start({ForwardKind::dynamic, port, "", 0}, &error)) << "the port is taken";
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
    EXPECT_EQ(m_session->forwards()->forwards().size(), 1u);
}

TEST_F(PortForwardTest, RemoteForwardIsReachedFromTheServerSide) {
    const int port = freePort();
    // The server listens on port and sends each connection back through the session to
    // localhost:http->port() on this side.
    auto forward = start({ForwardKind::remote, port, "localhost", http->port()});
    ASSERT_TRUE(forward);
    // The server runs on this machine: its side of the forward is its loopback port.
    EXPECT_TRUE(fetch({}, fileUrl("127.0.0.1", port)) == http->content());
}

TEST_F(PortForwardTest, RefusedRemoteForwardSaysWhichPort) {
    std::string error;
    // A port below 1024 is refused to the (unprivileged) test user.
    EXPECT_FALSE(start({ForwardKind::remote, 1, "localhost", http->port()}, &error));
    EXPECT_EQ(error, "Exception: Server refused remote forward on port 1");
    EXPECT_TRUE(m_session->forwards()->forwards().empty());
    // The connection goes on, and so does the next request.
    EXPECT_TRUE(start({ForwardKind::remote, freePort(), "localhost", http->port()}));
}

TEST_F(PortForwardTest, CurlThroughTheSocksProxyByHostNameAndByIpv4) {
    const int port = freePort();
    ASSERT_TRUE(start({ForwardKind::dynamic, port, "", 0}));
    const std::string proxy = "127.0.0.1:" + std::to_string(port);
    // --socks5-hostname hands the name "localhost" to the proxy to resolve, while --socks5 makes
    // curl resolve it and send an IPv4 address, so both address forms are covered.
    EXPECT_TRUE(fetch({"--socks5-hostname", proxy}, fileUrl("localhost", http->port())) == http->content());
    EXPECT_TRUE(fetch({"--socks5", proxy}, fileUrl("127.0.0.1", http->port())) == http->content());
}

TEST_F(PortForwardTest, SocksRepliesAndRefusals) {
    const int port = freePort();
    ASSERT_TRUE(start({ForwardKind::dynamic, port, "", 0}));
    // A port that refuses connections makes the forward's channel open fail on the server side.
    const RefusedPort closed;
    const int closedPort = closed.port();
    // The port goes out high byte first, e.g. 8080 = 0x1F90 gives 31 then 144.
    auto ipv4Connect = [](int command, int target) {
        return std::string{5,
                           static_cast<char>(command),
                           0,
                           1,
                           127,
                           0,
                           0,
                           1,
                           static_cast<char>(target >> 8),
                           static_cast<char>(target & 0xff)};
    };
    struct Case {
        const char* name;
        std::string request;
        std::string answer; // everything read until the proxy closes the connection
    };
    const std::string greeting{5, 1, 0};
    const std::string noAuth{5, 0};
    // Only the first case expects a full reply after noAuth. Bind and UDP associate must get the
    // method reply and then a close, and a version-4 request must get nothing at all.
    const Case cases[] = {
        {"channel cannot open: general failure", greeting + ipv4Connect(1, closedPort),
         noAuth + std::string{5, 1, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"bind: closed without a reply", greeting + ipv4Connect(2, http->port()), noAuth},
        {"udp associate: closed without a reply", greeting + ipv4Connect(3, http->port()), noAuth},
        {"version 4: closed without a reply", std::string{4, 1, 0, 80, 127, 0, 0, 1, 0}, ""},
    };
    for (const auto& c : cases) {
        const int s = connectTo(port);
        ASSERT_GE(s, 0);
        ::send(s, c.request.data(), c.request.size(), 0);
        // The 20-second receive timeout ends the read loop with n < 0 if the proxy never closes,
        // and the failure message then adds "(not closed)".
        timeval tv{20, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string answer;
        char buf[64];
        ssize_t n;
        while ((n = ::recv(s, buf, sizeof buf, 0)) > 0)
            answer.append(buf, static_cast<size_t>(n));
        ::close(s);
        EXPECT_EQ(answer, c.answer) << c.name << (n < 0 ? " (not closed)" : "");
    }
}

TEST_F(PortForwardTest, LocalForwardCarriesALongFastStreamWhole) {
    // Far more than the channel window and the forward's socket buffer, sent and read as fast as
    // the machine allows: the forward must never stall with data held back.
    constexpr long long kBytes = 48LL * 1024 * 1024;
    int sourcePort = 0;
    const int listener = test::listenOnLoopback(sourcePort);
    // The source accepts one connection, the forward's, and writes kBytes of 'x'. min trims the
    // last send. MSG_NOSIGNAL turns a dropped peer into an error instead of a SIGPIPE that would
    // kill the test process.
    std::thread source([listener] {
        const int c = ::accept(listener, nullptr, nullptr);
        const std::vector<char> chunk(256 * 1024, 'x');
        for (long long sent = 0; c >= 0 && sent < kBytes;) {
            const ssize_t n =
                ::send(c, chunk.data(), std::min<long long>(chunk.size(), kBytes - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        ::close(c);
    });
    const int port = freePort();
    ASSERT_TRUE(start({ForwardKind::local, port, "127.0.0.1", sourcePort}));
    const int fd = connectTo(port);
    timeval timeout{20, 0};
    // If the forward stalls, recv times out with an error, the loop stops short and received falls
    // below kBytes.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::vector<char> buf(256 * 1024);
    long long received = 0;
    ssize_t n;
    while ((n = ::recv(fd, buf.data(), buf.size(), 0)) > 0)
        received += n;
    ::close(fd);
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    source.join();
    EXPECT_EQ(received, kBytes);
}

TEST_F(PortForwardTest, StoppingAForwardClosesItsListener) {
    const int port = freePort();
    auto forward = start({ForwardKind::local, port, "127.0.0.1", http->port()});
    ASSERT_TRUE(forward);
    int changes = 0;
    // The counter is hooked up after the start, so it sees only the changes the stop causes, and
    // exactly one is expected.
    QObject::connect(m_session->forwards(), &PortForwardManager::changed, [&] { ++changes; });
    m_session->forwards()->stop(forward);
    EXPECT_TRUE(waitUntil([&] { return m_session->forwards()->forwards().empty(); }));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(listening(port));
}

TEST_F(PortForwardTest, ClosingTheSessionStopsEverything) {
    const int local = freePort();
    const int socks = freePort();
    const int remote = freePort();
    ASSERT_TRUE(start({ForwardKind::local, local, "127.0.0.1", http->port()}));
    ASSERT_TRUE(start({ForwardKind::dynamic, socks, "", 0}));
    ASSERT_TRUE(start({ForwardKind::remote, remote, "127.0.0.1", http->port()}));
    EXPECT_TRUE(listening(local) && listening(socks) && listening(remote));
    // Closing the session must take down all three listeners, including the remote one, which sits
    // on the server's side of the connection.
    m_manager->close(m_session);
    EXPECT_TRUE(waitUntil([&] { return !listening(local) && !listening(socks) && !listening(remote); }));
}

} // namespace
