// The libssh wrapper on its own against real servers: login methods, host key form, channels.
#include "core/run_blocking.h"
#include "core/ssh/ssh_connection.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"

#include <gtest/gtest.h>

using namespace otterterm;
using namespace otterterm::ssh;
using otterterm::test::SshServer;

namespace {

template <typename T> T await(AsyncResult<T> r) {
    auto task = [](AsyncResult<T> r) -> QCoro::Task<T> { co_return co_await r; }(std::move(r));
    return runBlocking(std::move(task));
}

std::string awaitError(auto r) {
    try {
        await(r);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

class SshConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new SshServer();
        server->start();
    }
    static void TearDownTestSuite() { delete server; }
    static SshServer* server;

    Credentials passwordCredentials(const QString& password) {
        return {QString::fromStdString(server->user()), password, std::nullopt, std::nullopt};
    }
    void logIn(SshConnection& conn) {
        await(conn.connectTcp("127.0.0.1", server->port()));
        await(conn.handshake(passwordCredentials(QString::fromStdString(server->password()))));
        await(conn.authenticate());
    }
};
SshServer* SshConnectionTest::server = nullptr;

TEST_F(SshConnectionTest, PasswordLoginPresentsTheHostKeyAndRunsACommand) {
    SshConnection conn;
    await(conn.connectTcp("127.0.0.1", server->port()));
    const auto key = await(conn.handshake(passwordCredentials(QString::fromStdString(server->password()))));
    EXPECT_EQ(key.keyType.toStdString(), "ssh-ed25519");
    EXPECT_EQ(key.fingerprint.toStdString(), server->ed25519Fingerprint());
    await(conn.authenticate());
    EXPECT_EQ(await(conn.exec("echo hello; echo oops >&2")).toStdString(), "hello\n");
}

TEST_F(SshConnectionTest, WrongPasswordFailsAllMethods) {
    SshConnection conn;
    await(conn.connectTcp("127.0.0.1", server->port()));
    await(conn.handshake(passwordCredentials("wrong")));
    EXPECT_EQ(awaitError(conn.authenticate()), "All authentication methods failed");
}

TEST_F(SshConnectionTest, RefusedPortIsAnError) {
    SshServer other;
    other.start();
    const int port = other.port();
    other.stop();
    SshConnection conn;
    const auto error = awaitError(conn.connectTcp("127.0.0.1", port));
    EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;
}

TEST_F(SshConnectionTest, ShellEchoesAndEndsWithDone) {
    SshConnection conn;
    logIn(conn);
    auto shell = await(conn.openShell(80, 24));
    QByteArray out;
    bool done = false;
    shell->onStdout = [&](const QByteArray& d) {
        out += d;
        shell->consumed(d.size());
    };
    shell->onDone = [&] { done = true; };
    shell->write("stty size; exit\n");
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 10000));
    EXPECT_TRUE(out.contains("24 80")) << out.toStdString();
}

TEST_F(SshConnectionTest, UnparsedOutputStopsTheReaderUntilConsumed) {
    SshConnection conn;
    logIn(conn);
    constexpr qint64 total = 64ll * 1024 * 1024;
    auto channel = await(conn.openExec(QString("head -c %1 /dev/zero").arg(total)));
    qint64 received = 0;
    bool consume = false;
    bool done = false;
    channel->onStdout = [&](const QByteArray& d) {
        received += d.size();
        if (consume)
            channel->consumed(d.size());
    };
    channel->onDone = [&] { done = true; };
    test::waitUntil([] { return false; }, 1500);
    // Nothing was parsed: the reader stopped near the high-water mark.
    EXPECT_GE(received, FlowControl::kHighWater);
    EXPECT_LT(received, FlowControl::kHighWater + 2 * 1024 * 1024);
    EXPECT_FALSE(done);
    consume = true;
    channel->consumed(received);
    EXPECT_TRUE(test::waitUntil([&] { return done; }, 30000));
    EXPECT_EQ(received, total);
}

} // namespace
