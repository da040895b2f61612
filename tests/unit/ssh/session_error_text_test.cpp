// Text a server puts into an error reaches the terminal and the session's error without control
// characters. The peer is a plain socket that answers with a hostile version line, which libssh
// copies into its error.
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace otterterm;

namespace {

// Listens on 127.0.0.1, writes one line to the first connection and keeps it open until destroyed.
class OneLineServer {
public:
    explicit OneLineServer(std::string line)
        : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 1);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, line = std::move(line)] {
            m_connection = ::accept(m_listener, nullptr, nullptr);
            if (m_connection >= 0) [[maybe_unused]]
                auto n = ::write(m_connection, line.data(), line.size());
        });
    }
    ~OneLineServer() {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        if (m_connection >= 0)
            ::close(m_connection);
        ::close(m_listener);
    }
    int port() const { return m_port; }

private:
    int m_listener;
    int m_connection = -1;
    int m_port = 0;
    std::thread m_thread;
};

const char* const kHostileLine = "SSH-3.0-\x1b]0;pwned\x07\x1b[2J\x1b[31mevil\x9b\r\n";

TEST(SessionErrorTextTest, ServerTextInAnErrorLosesItsControlCharacters) {
    OneLineServer server(kHostileLine);
    test::TempAppDirs dirs;
    auto knownHosts = KnownHosts::load(dirs.root());
    SshSessionManager manager(knownHosts.get());
    ConnectionSpec spec;
    spec.host = "127.0.0.1";
    spec.port = server.port();
    spec.username = "nobody";
    SshSession* s = manager.open(spec, {}, false);
    ASSERT_TRUE(test::waitUntil([&] { return s->state() == SessionState::disconnected; }, 10000));
    ASSERT_TRUE(s->error());
    EXPECT_TRUE(s->error()->contains("evil")) << s->error()->toStdString();
    for (QChar c : *s->error())
        EXPECT_FALSE(c.category() == QChar::Other_Control) << s->error()->toStdString();
    // The sequences reached the terminal as plain text, so none of them acted on it.
    EXPECT_TRUE(s->bufferText().contains(
        "[error] No version of SSH protocol usable (banner: SSH-3.0-]0;pwned[2J[31mevil"))
        << s->bufferText().toStdString();
}

TEST(SessionErrorTextTest, OtSessionPrintsTheErrorWithoutControlCharacters) {
    OneLineServer server(kHostileLine);
    test::TempDir dir;
    const std::string out = dir.path() + "/out.txt";
    test::runProgram({OT_SESSION_PATH, "--host", "127.0.0.1", "--port", std::to_string(server.port()),
                      "--user", "nobody", "--known-hosts-dir", dir.path(), "--timeout", "10"},
                     out);
    const std::string text = test::readFile(out);
    EXPECT_NE(text.find("error: No version of SSH protocol usable (banner: SSH-3.0-]0;pwned[2J[31mevil"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\a'), std::string::npos);
}

} // namespace
