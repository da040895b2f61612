// The libssh wrapper on its own against real servers: login methods, host key form, channels.
#include "core/remote_locale.h"
#include "core/run_blocking.h"
#include "core/ssh/ssh_connection.h"
#include "loopback.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"

#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace otterterm;
using namespace otterterm::ssh;
using otterterm::test::SshServer;

namespace {

// The test account on server, logging in with this password (which may be none).
Credentials passwordLogin(const SshServer& server, const std::optional<QString>& password) {
    Credentials credentials;
    credentials.username = QString::fromStdString(server.user());
    credentials.password = password;
    return credentials;
}

template <typename T> T await(AsyncResult<T> r) {
    auto task = [](AsyncResult<T> r) -> QCoro::Task<T> { co_return co_await r; }(std::move(r));
    return runBlocking(std::move(task));
}

template <typename T> T await(QCoro::Task<T> task) {
    return runBlocking(std::move(task));
}

std::string awaitError(auto r) {
    try {
        await(std::move(r));
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// One channel's output as the UI side sees it: counted as it arrives, and left unparsed (so flow
// control holds the reader back) until release().
class Receiver {
public:
    explicit Receiver(std::shared_ptr<SshChannel> channel, bool released = false)
        : m_channel(std::move(channel))
        , m_released(released) {
        m_channel->listen({.onStdout = [this](const QByteArray& d) { take(d); },
                           .onStderr = {},
                           .onDone = [this] { done = true; }});
    }
    void release() {
        m_released = true;
        m_channel->consumed(std::exchange(m_held, 0));
    }
    SshChannel& channel() { return *m_channel; }

    qint64 received = 0;
    QByteArray text; // up to the first 64 KiB, and the last 64 KiB
    bool done = false;

private:
    void take(const QByteArray& d) {
        received += d.size();
        text = (text + d).right(64 * 1024);
        if (m_released)
            m_channel->consumed(d.size());
        else
            m_held += d.size();
    }
    std::shared_ptr<SshChannel> m_channel;
    bool m_released;
    qint64 m_held = 0;
};

// Keeps the UI thread busy for a while once the event loop next turns, as a slow machine does.
void busyUiFor(int ms) {
    QTimer::singleShot(0, [ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

class SshConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new SshServer();
        server->start();
    }
    static void TearDownTestSuite() { delete server; }
    static SshServer* server;

    Credentials passwordCredentials(const QString& password) { return passwordLogin(*server, password); }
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

// A server that takes passwords only through keyboard-interactive (PAM asks "Password:").
TEST_F(SshConnectionTest, KeyboardInteractiveTakesThePassword) {
    SshServer pam;
    pam.addConfig("UsePAM yes");
    pam.addConfig("PasswordAuthentication no");
    pam.addConfig("KbdInteractiveAuthentication yes");
    pam.start();
    const auto logIn = [&](const std::string& password) {
        SshConnection conn;
        await(conn.connectTcp("127.0.0.1", pam.port()));
        await(conn.handshake(passwordLogin(pam, QString::fromStdString(password))));
        return awaitError(conn.authenticate());
    };
    EXPECT_EQ(logIn(pam.password()), "no error") << pam.log();
    // sshd logs the login a moment after it let us in.
    EXPECT_TRUE(test::waitUntil(
        [&] { return pam.log().find("Accepted keyboard-interactive/pam") != std::string::npos; }, 5000))
        << pam.log();
    EXPECT_EQ(logIn("wrong"), "All authentication methods failed");
}

// Logs in, answering the server's rounds in order (none cancels); notes each question it was asked,
// with " (echo)" when its answer may be shown.
QCoro::Task<Unit> answerRounds(SshConnection& conn, bool askUser, std::vector<std::optional<QString>> answers,
                               QStringList* asked) {
    auto start = conn.authenticate(askUser);
    AuthStep step = co_await start;
    for (size_t round = 0; step; ++round) {
        for (const auto& question : step->questions)
            *asked << question.text + (question.echo ? " (echo)" : "");
        std::optional<QStringList> reply;
        if (round < answers.size() && answers[round])
            reply = QStringList{*answers[round]};
        auto next = conn.answerQuestions(std::move(reply));
        step = co_await next;
    }
    co_return Unit{};
}

// A PAM stack with a second factor: after the password, a code that only the user can give.
TEST_F(SshConnectionTest, KeyboardInteractiveAsksTheUserWhatThePasswordCannotAnswer) {
    SshServer pam;
    pam.requireSecondFactor("246810"); // the code below
    pam.start();
    const QString password = QString::fromStdString(pam.password());
    struct Case {
        const char* name;
        std::optional<QString> password;
        bool askUser;
        std::vector<std::optional<QString>> answers; // one per round; none cancels
        QStringList asked;                           // the question of each round
        std::string result;
    };
    const QString code = "246810";
    const Case cases[] = {
        {"password, then the code", password, true, {code}, {"STRESS Password: "}, "no error"},
        {"a wrong code",
         password,
         true,
         {QString("135790")},
         {"STRESS Password: "},
         "All authentication methods failed"},
        {"cancelled", password, true, {std::nullopt}, {"STRESS Password: "}, "Login cancelled"},
        {"both from the user",
         std::nullopt,
         true,
         {password, code},
         {"Password: ", "STRESS Password: "},
         "no error"},
        {"nobody to ask", password, false, {}, {}, "All authentication methods failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SshConnection conn;
        await(conn.connectTcp("127.0.0.1", pam.port()));
        await(conn.handshake(passwordLogin(pam, c.password)));
        QStringList asked;
        const std::string result = awaitError(answerRounds(conn, c.askUser, c.answers, &asked));
        EXPECT_EQ(result, c.result) << pam.log();
        EXPECT_EQ(asked, c.asked);
        if (result == "no error") {
            EXPECT_EQ(await(conn.exec("echo in")).toStdString(), "in\n");
        }
    }
}

TEST_F(SshConnectionTest, RefusedPortIsAnError) {
    const test::RefusedPort refused;
    SshConnection conn;
    const auto error = awaitError(conn.connectTcp("127.0.0.1", refused.port()));
    EXPECT_NE(error.find("Connection refused"), std::string::npos) << error;
}

TEST_F(SshConnectionTest, ShellEchoesAndEndsWithDone) {
    SshConnection conn;
    logIn(conn);
    Receiver shell(await(conn.openShell(80, 24)), true);
    shell.channel().write("stty size; exit\n");
    EXPECT_TRUE(test::waitUntil([&] { return shell.done; }, 10000));
    EXPECT_TRUE(shell.text.contains("24 80")) << shell.text.toStdString();
}

// The shell and commands start in a UTF-8 locale on a server that takes the locale variables.
TEST_F(SshConnectionTest, ShellAndCommandsGetAUtf8Locale) {
    SshServer accepting;
    accepting.addConfig("AcceptEnv LANG LC_*");
    accepting.start();
    SshConnection conn;
    await(conn.connectTcp("127.0.0.1", accepting.port()));
    await(conn.handshake(passwordLogin(accepting, QString::fromStdString(accepting.password()))));
    await(conn.authenticate());
    const std::string lang = remoteLocaleVariables(processLocaleVariables()).front().second;

    Receiver shell(await(conn.openShell(80, 24)), true);
    shell.channel().write("echo \"[$LANG]\"; locale charmap; exit\n");
    EXPECT_TRUE(test::waitUntil([&] { return shell.done; }, 10000));
    EXPECT_TRUE(shell.text.contains(QByteArray::fromStdString("[" + lang + "]\r\nUTF-8\r\n")))
        << shell.text.toStdString();
    EXPECT_EQ(await(conn.exec("locale charmap")).toStdString(), "UTF-8\n");
}

TEST_F(SshConnectionTest, UnparsedOutputStopsTheReaderUntilConsumed) {
    SshConnection conn;
    logIn(conn);
    constexpr qint64 total = 64ll * 1024 * 1024;
    Receiver channel(await(conn.openExec(QString("head -c %1 /dev/zero").arg(total))));
    test::pumpEvents(1500);
    // Nothing was parsed: the reader stopped near the high-water mark.
    EXPECT_GE(channel.received, FlowControl::kHighWater);
    EXPECT_LT(channel.received, FlowControl::kHighWater + 2 * 1024 * 1024);
    EXPECT_FALSE(channel.done);
    channel.release();
    EXPECT_TRUE(test::waitUntil([&] { return channel.done; }, 30000));
    EXPECT_EQ(channel.received, total);
}

// The same transfers again and again, their end racing the release of the backpressure: the UI
// thread is busy while a channel opens (so output, and for short commands the end, arrive before
// anyone listens), then keeps the output unparsed above the high-water mark for a while. Every byte
// must come before "done", directly, on a shell and through a jump tunnel.
class HeldBackOutputTest : public SshConnectionTest {
protected:
    static constexpr int kBusyMs[] = {0, 40, 150};
    static constexpr int kHoldMs[] = {0, 2, 20, 80};

    // Waits until the reader is held back (or the channel already ended), pauses, releases.
    static void holdThenRelease(Receiver& r, qint64 expected, int round) {
        const qint64 heldAt = std::min(expected, FlowControl::kHighWater);
        ASSERT_TRUE(test::waitUntil([&] { return r.received >= heldAt || r.done; }, 10000));
        test::pumpEvents(kHoldMs[round % std::size(kHoldMs)]);
        r.release();
        ASSERT_TRUE(test::waitUntil([&] { return r.done; }, 10000));
    }

    static void execRounds(SshConnection& conn, int rounds) {
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(testing::Message() << "exec round " << round);
            const qint64 total =
                round % 4 == 3 ? 1000 : FlowControl::kHighWater + (round % 4 + 1) * 200 * 1024;
            auto opening = conn.openExec(QString("head -c %1 /dev/zero").arg(total));
            busyUiFor(kBusyMs[round % std::size(kBusyMs)]);
            Receiver r(await(opening));
            holdThenRelease(r, total, round);
            EXPECT_EQ(r.received, total);
        }
    }
};

TEST_F(HeldBackOutputTest, ExecChannels) {
    SshConnection conn;
    logIn(conn);
    execRounds(conn, 12);
}

TEST_F(HeldBackOutputTest, ShellEndsOnlyAfterItsLastOutput) {
    SshConnection conn;
    logIn(conn);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "shell round " << round);
        auto opening = conn.openShell(80, 24);
        busyUiFor(kBusyMs[round % std::size(kBusyMs)]);
        Receiver r(await(opening));
        const qint64 total = FlowControl::kHighWater + (round + 1) * 200 * 1024;
        r.channel().write(QString("head -c %1 /dev/zero; echo the-end-$((6*7)); exit\n").arg(total).toUtf8());
        holdThenRelease(r, total, round);
        EXPECT_GT(r.received, total);
        EXPECT_TRUE(r.text.contains("the-end-42"));
    }
}

TEST_F(HeldBackOutputTest, ThroughAJumpTunnel) {
    SshServer target;
    target.start();
    SshConnection hop;
    logIn(hop);
    SshConnection conn;
    conn.adoptSocket(await(hop.openTunnel("127.0.0.1", target.port())), "127.0.0.1", target.port());
    await(conn.handshake(passwordCredentials(QString::fromStdString(target.password()))));
    await(conn.authenticate());
    execRounds(conn, 8);
}

} // namespace
