// Terminal sessions against real servers: login methods, host keys, jump chains, the shell's life.
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

using namespace otterterm;
using otterterm::test::generateKey;
using otterterm::test::KeyFormat;
using otterterm::test::KeyPair;
using otterterm::test::SshServer;

namespace {

// Logins take a while on a busy machine: a longer default wait than the shared helper's.
bool waitUntil(const auto& done, int timeoutMs = 15000) {
    return test::waitUntil(done, timeoutMs);
}

// Colour of the first character of needle on the visible screen, and of the cell right after it
// (the colour must be reset there); nullopt when the text is not on screen.
std::optional<std::pair<uint32_t, uint32_t>> colorsOf(SshSession* s, const std::u32string& needle) {
    const auto& t = s->terminal();
    for (int y = 0; y < t.rows(); ++y) {
        const terminal::Cell* row = t.visibleRow(y);
        std::u32string text;
        for (int x = 0; x < t.cols(); ++x)
            text += row[x].ch ? row[x].ch : U' ';
        const size_t at = text.find(needle);
        if (at != std::u32string::npos && at + needle.size() < size_t(t.cols()))
            return std::make_pair(row[at].fg, row[at + needle.size()].fg);
    }
    return std::nullopt;
}

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() { m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() {
        qInstallMessageHandler(m_previous);
        lines().clear();
    }
    bool contains(const QString& text) const {
        return std::any_of(lines().begin(), lines().end(),
                           [&](const QString& l) { return l.contains(text); });
    }

private:
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        lines().append(message);
    }
    QtMessageHandler m_previous;
};

constexpr uint32_t kGrey = terminal::color::indexed(8);
constexpr uint32_t kRed = terminal::color::indexed(1);

struct PromptCall {
    QString host;
    int port;
    QString keyType;
    QString fingerprint;
    HostKeyStatus status;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dataDirs.root().isEmpty());
        m_knownHosts = KnownHosts::load(m_dataDirs.root());
        m_manager = std::make_unique<SshSessionManager>(m_knownHosts.get());
    }

    static ConnectionSpec passwordSpec(const SshServer& server,
                                       std::optional<QString> password = std::nullopt) {
        ConnectionSpec spec;
        spec.host = QString::fromStdString(server.host());
        spec.port = server.port();
        spec.username = QString::fromStdString(server.user());
        spec.password = password ? password : QString::fromStdString(server.password());
        return spec;
    }

    static ConnectionSpec keySpec(const SshServer& server, const std::string& pem,
                                  std::optional<QString> passphrase = std::nullopt) {
        ConnectionSpec spec = passwordSpec(server);
        spec.password.reset();
        spec.privateKeyPem = QString::fromStdString(pem);
        spec.passphrase = passphrase;
        return spec;
    }

    HostKeyPrompt prompt() {
        return [this](QString host, int port, QString keyType, QString fingerprint,
                      HostKeyStatus status) -> QCoro::Task<bool> {
            m_prompts.push_back({host, port, keyType, fingerprint, status});
            co_return m_acceptKeys;
        };
    }

    SshSession* open(const ConnectionSpec& spec) { return m_manager->open(spec, prompt(), false); }

    static bool settled(SshSession* s) { return s->state() != SessionState::connecting; }

    // Opens a session and waits until it is connected; null, with the test failed, when it is not.
    SshSession* connectedSession(const ConnectionSpec& spec, int timeoutMs = 15000) {
        SshSession* s = open(spec);
        EXPECT_TRUE(waitUntil([&] { return settled(s); }, timeoutMs));
        EXPECT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
        return s->state() == SessionState::connected ? s : nullptr;
    }

    // Types a command and waits for a marker that only its output can contain.
    static bool run(SshSession* s, const QString& command, const QString& marker) {
        s->sendText(command, true);
        return waitUntil([&] { return s->bufferText().contains(marker); });
    }

    test::TempAppDirs m_dataDirs;
    std::unique_ptr<KnownHosts> m_knownHosts;
    std::unique_ptr<SshSessionManager> m_manager;
    std::vector<PromptCall> m_prompts;
    bool m_acceptKeys = true;
};

class OpenSshSessionTest : public SessionTest {
protected:
    static void SetUpTestSuite() {
        server = new SshServer();
        server->start();
        keys = new test::TempDir();
    }
    static void TearDownTestSuite() {
        delete server;
        delete keys;
    }
    static SshServer* server;
    static test::TempDir* keys;
};
SshServer* OpenSshSessionTest::server = nullptr;
test::TempDir* OpenSshSessionTest::keys = nullptr;

TEST_F(OpenSshSessionTest, PasswordLoginRunsACommandAndShowsItsOutput) {
    SshSession* s = open(passwordSpec(*server));
    EXPECT_EQ(s->title(), QString::fromStdString(server->user()) + "@127.0.0.1");
    EXPECT_EQ(m_manager->liveSessionCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    ASSERT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
    EXPECT_TRUE(run(s, "echo $((6*7))x", "42x"));
    EXPECT_FALSE(s->bufferText().contains("[via"));
    EXPECT_EQ(m_manager->liveSessionCount(), 1);
}

TEST_F(OpenSshSessionTest, WrongPasswordEndsWithTheRedErrorLine) {
    SshSession* s = open(passwordSpec(*server, QString("not-the-password")));
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    EXPECT_EQ(s->state(), SessionState::disconnected);
    EXPECT_EQ(s->error(), QString("All authentication methods failed"));
    EXPECT_TRUE(s->bufferText().contains("[error] All authentication methods failed"));
    EXPECT_EQ(colorsOf(s, U"[error] All authentication methods failed"),
              std::make_pair(kRed, terminal::color::kDefault));
    EXPECT_EQ(m_manager->liveSessionCount(), 0);
    EXPECT_EQ(m_manager->sessions().size(), 1); // stays in its tab
}

TEST_F(OpenSshSessionTest, KeyLogins) {
    struct Case {
        const char* name;
        const char* type;
        std::string passphrase;
        KeyFormat format;
    };
    const Case cases[] = {
        {"ed25519", "ed25519", "", KeyFormat::OpenSsh},
        {"rsa", "rsa", "", KeyFormat::OpenSsh},
        {"encrypted_openssh", "ed25519", "pass phrase 1", KeyFormat::OpenSsh},
        {"pem_pkcs1", "rsa", "", KeyFormat::Pem},
        {"encrypted_pem", "rsa", "secret", KeyFormat::Pem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyPair key = generateKey(keys->path(), c.name, c.type, c.passphrase, c.format);
        server->authorizeKey(key.publicKeyLine);
        const std::optional<QString> passphrase =
            c.passphrase.empty() ? std::nullopt : std::optional(QString::fromStdString(c.passphrase));
        SshSession* s = open(keySpec(*server, key.privateKey, passphrase));
        ASSERT_TRUE(waitUntil([&] { return settled(s); }));
        EXPECT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
        m_manager->close(s);
    }
}

TEST_F(OpenSshSessionTest, SeveralKeysInOneTextAreEachOffered) {
    const KeyPair stranger = generateKey(keys->path(), "stranger", "ed25519");
    const KeyPair member = generateKey(keys->path(), "member", "ed25519");
    server->authorizeKey(member.publicKeyLine);
    EXPECT_TRUE(connectedSession(
        keySpec(*server, "comment line\n" + stranger.privateKey + "\n" + member.privateKey)));
}

TEST_F(OpenSshSessionTest, UnreadableKeysFailWithClearTexts) {
    const KeyPair locked = generateKey(keys->path(), "locked", "ed25519", "right");
    struct Case {
        std::string pem;
        std::optional<QString> passphrase;
        QString error;
    };
    const Case cases[] = {
        {locked.privateKey, QString("wrong"), "Wrong passphrase for the private key"},
        {locked.privateKey, std::nullopt,
         "The private key is protected by a passphrase, but no passphrase was given"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n", std::nullopt,
         "The private key could not be read (unsupported or damaged key)"},
        {"just some text", std::nullopt, "The key text holds no private key"},
    };
    for (const auto& c : cases) {
        SshSession* s = open(keySpec(*server, c.pem, c.passphrase));
        ASSERT_TRUE(waitUntil([&] { return settled(s); }));
        EXPECT_EQ(s->error(), c.error);
        EXPECT_TRUE(s->bufferText().contains("[error] " + c.error));
    }
}

TEST_F(OpenSshSessionTest, UnknownKeyIsAskedForOnceThenKnown) {
    SshSession* first = open(passwordSpec(*server));
    ASSERT_TRUE(waitUntil([&] { return settled(first); }));
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].host, "127.0.0.1");
    EXPECT_EQ(m_prompts[0].port, server->port());
    EXPECT_EQ(m_prompts[0].keyType, "ssh-ed25519");
    EXPECT_EQ(m_prompts[0].fingerprint.toStdString(), server->ed25519Fingerprint());
    EXPECT_EQ(m_prompts[0].status, HostKeyStatus::unknown);
    EXPECT_EQ(m_knownHosts->check("127.0.0.1", server->port(), m_prompts[0].fingerprint),
              HostKeyStatus::known);

    SshSession* second = open(passwordSpec(*server));
    ASSERT_TRUE(waitUntil([&] { return settled(second); }));
    EXPECT_EQ(second->state(), SessionState::connected);
    EXPECT_EQ(m_prompts.size(), 1u);
}

TEST_F(OpenSshSessionTest, RejectedKeyEndsTheSessionAndStoresNothing) {
    m_acceptKeys = false;
    SshSession* s = open(passwordSpec(*server));
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    EXPECT_EQ(s->state(), SessionState::disconnected);
    EXPECT_TRUE(s->bufferText().contains("[error] Host key of 127.0.0.1:")) << s->bufferText().toStdString();
    EXPECT_TRUE(m_knownHosts->entries().isEmpty());
}

TEST_F(OpenSshSessionTest, ResizeReachesTheRemoteSide) {
    SshSession* s = connectedSession(passwordSpec(*server));
    ASSERT_TRUE(s);
    EXPECT_TRUE(run(s, "stty size", "24 80"));
    s->terminal().resize(100, 30);
    EXPECT_TRUE(run(s, "stty size", "30 100"));
}

TEST_F(OpenSshSessionTest, RemoteExitShowsConnectionClosed) {
    SshSession* s = connectedSession(passwordSpec(*server));
    ASSERT_TRUE(s);
    s->sendText("echo bye-bye; exit", true);
    ASSERT_TRUE(waitUntil([&] { return s->state() == SessionState::disconnected; }));
    const QString text = s->bufferText();
    EXPECT_TRUE(text.contains("[connection closed]"));
    EXPECT_LT(text.lastIndexOf("bye-bye"), text.indexOf("[connection closed]"));
    EXPECT_EQ(colorsOf(s, U"[connection closed]"), std::make_pair(kGrey, terminal::color::kDefault));
    EXPECT_FALSE(s->error());
    s->sendText("ignored", true); // dropped silently
}

// A remote program that floods the terminal with queries and never reads its input: replies beyond a
// small backlog are dropped, so what waits for the network stays small. With echo off, sshd answers
// each pty write with an ignore message as long as the write; on a busy machine it once wrote more
// than libssh's 256 KiB packet limit at once and the connection broke ("Packet len too high").
TEST_F(OpenSshSessionTest, RepliesToAProgramThatNeverReadsAreBounded) {
    SshSession* s = connectedSession(passwordSpec(*server));
    ASSERT_TRUE(s);
    s->sendText(R"sh(stty -echo; yes "$(printf '\033[6n')" | head -n 400000 | tr -d '\n'; )sh"
                R"sh(echo; echo flood-$((40+2)); sleep 4; stty echo)sh",
                true);
    // The screen only: the whole scroll-back of the flood is costly to render every few milliseconds.
    ASSERT_TRUE(
        waitUntil([&] { return s->terminal().screenText().find("flood-42") != std::string::npos; }, 120000));
    EXPECT_LE(s->shell()->unsentInput(), 16 * 1024);
    EXPECT_EQ(s->state(), SessionState::connected);
}

TEST_F(OpenSshSessionTest, InvalidUtf8BecomesAReplacementCharacter) {
    SshSession* s = connectedSession(passwordSpec(*server));
    ASSERT_TRUE(s);
    EXPECT_TRUE(run(s, R"(printf 'a\377b\n'; echo still-here)", QString("a") + QChar(0xFFFD) + "b"));
    EXPECT_TRUE(waitUntil([&] { return s->bufferText().contains("still-here\n"); }));
}

TEST_F(OpenSshSessionTest, OverlongOscIsCutAndTheNoticeFollowsItsChunk) {
    SshSession* s = connectedSession(passwordSpec(*server));
    ASSERT_TRUE(s);
    // 200,000 body characters over the cap of 12 MiB (more than one parsed piece, so the notice comes
    // before the text that follows); the sequence's own BEL is dropped with the excess.
    s->sendText(R"(printf '\033]1337;File=:'; head -c 12782912 /dev/zero | tr '\0' A; printf '\a'; )"
                R"(echo after-$((6*7)))",
                true);
    ASSERT_TRUE(waitUntil([&] { return s->bufferText().contains("after-42"); }, 60000));
    const QString text = s->bufferText();
    const QString notice = "[image dropped: sequence exceeded the size limit]";
    EXPECT_EQ(text.count(notice), 1) << text.right(2000).toStdString();
    EXPECT_LT(text.indexOf(notice), text.lastIndexOf("after-42"));
    EXPECT_EQ(s->state(), SessionState::connected);
}

TEST_F(OpenSshSessionTest, ClosingWhileConnectingLeavesNothingBehind) {
    // Closed right after opening: TCP and the key exchange are still under way.
    QPointer<SshSession> s = open(passwordSpec(*server));
    m_manager->close(s);
    EXPECT_TRUE(m_manager->sessions().isEmpty());
    EXPECT_EQ(m_manager->activeIndex(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Later events of the abandoned connection change nothing: no prompt, no crash.
    test::pumpEvents(500);
    EXPECT_TRUE(m_manager->sessions().isEmpty());
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_TRUE(s.isNull()); // deleted by the manager
}

TEST_F(OpenSshSessionTest, ManagerIndexRules) {
    ConnectionSpec unreachable;
    unreachable.host = "127.0.0.1";
    unreachable.port = 1; // refused at once
    unreachable.username = "x";
    SshSession* a = open(unreachable);
    SshSession* b = open(unreachable);
    SshSession* c = open(unreachable);
    EXPECT_EQ(m_manager->activeIndex(), 2);
    m_manager->activate(1);
    m_manager->close(a);
    EXPECT_EQ(m_manager->activeIndex(), 1);
    EXPECT_EQ(m_manager->sessions().at(1), c);
    m_manager->close(c);
    EXPECT_EQ(m_manager->activeIndex(), 0);
    m_manager->close(b);
    EXPECT_EQ(m_manager->activeIndex(), 0);
    EXPECT_TRUE(m_manager->sessions().isEmpty());
}

TEST_F(OpenSshSessionTest, MoshHandOverRunsTheTerminalOverMosh) {
    ConnectionSpec spec = passwordSpec(*server);
    spec.useMosh = true;
    SshSession* s = open(spec);
    EXPECT_TRUE(s->title().endsWith(" (mosh)"));
    ASSERT_TRUE(waitUntil([&] { return settled(s); }, 20000));
    ASSERT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
    EXPECT_TRUE(s->bufferText().startsWith("[starting mosh-server]"));
    EXPECT_EQ(s->client(), nullptr);
    EXPECT_TRUE(s->jumpClients().empty());
    // The remote shell's prompt arrives over Mosh.
    EXPECT_TRUE(waitUntil([&] { return s->bufferText().contains("~$"); }));
}

// Output keeps coming after the first screen: commands typed at the prompt key by key, one of
// them after an idle pause longer than the heartbeat, each show their result.
TEST_F(OpenSshSessionTest, MoshShowsTheOutputOfEveryCommandTypedAtThePrompt) {
    ConnectionSpec spec = passwordSpec(*server);
    spec.useMosh = true;
    SshSession* s = connectedSession(spec, 20000);
    ASSERT_TRUE(s);
    ASSERT_TRUE(waitUntil([&] { return s->bufferText().contains("~$"); })) << s->bufferText().toStdString();
    for (int i = 1; i <= 3; ++i) {
        if (i == 3)
            test::pumpEvents(3500);
        const QString command = QStringLiteral("echo mosh-$((%1+40))").arg(i);
        for (QChar c : command) {
            s->sendText(QString(c), false);
            test::pumpEvents(20);
        }
        const QString marker = QStringLiteral("mosh-%1").arg(40 + i);
        EXPECT_TRUE(run(s, QString(), marker)) << "command " << i << ":\n" << s->bufferText().toStdString();
    }
}

// Servers of their own: these tests restart or kill them.
TEST_F(SessionTest, ChangedHostKeyIsReportedAsMismatch) {
    SshServer server;
    server.start();
    SshSession* first = open(passwordSpec(server));
    ASSERT_TRUE(waitUntil([&] { return settled(first); }));
    server.restart(true);
    m_acceptKeys = false;
    SshSession* second = open(passwordSpec(server));
    ASSERT_TRUE(waitUntil([&] { return settled(second); }));
    ASSERT_EQ(m_prompts.size(), 2u);
    EXPECT_EQ(m_prompts[1].status, HostKeyStatus::mismatch);
    EXPECT_EQ(m_prompts[1].fingerprint.toStdString(), server.ed25519Fingerprint());
    EXPECT_EQ(second->state(), SessionState::disconnected);
}

TEST_F(SessionTest, KeepAliveRequestsWantAReplyAndTheirRefusalIsIgnored) {
    SshServer server;
    server.start();
    SshSession* s = connectedSession(passwordSpec(server));
    ASSERT_TRUE(s);
    const auto requests = [&] {
        const std::string log = server.log();
        const std::string needle = "rtype keepalive@openssh.com want_reply 1";
        int n = 0;
        for (size_t pos = log.find(needle); pos != std::string::npos; pos = log.find(needle, pos + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(requests(), 0);
    EXPECT_TRUE(waitUntil([&] { return requests() >= 1; }, 12000)) << server.log();
    EXPECT_EQ(s->state(), SessionState::connected); // sshd refuses the request; nothing ends
    EXPECT_TRUE(run(s, "echo alive-$((1+1))", "alive-2"));
}

TEST_F(SessionTest, ServerKilledMidSessionShowsConnectionClosed) {
    SshServer server;
    server.start();
    SshSession* s = connectedSession(passwordSpec(server));
    ASSERT_TRUE(s);
    server.kill();
    ASSERT_TRUE(waitUntil([&] { return s->state() == SessionState::disconnected; }));
    EXPECT_TRUE(s->bufferText().contains("[connection closed]"));
}

// A connection that breaks under a running shell ends the session through the transport-gone path,
// with the reason kept and logged, whether the reader, a keystroke or a window change notices first.
TEST_F(SessionTest, LostConnectionEndsWithItsErrorHoweverItIsNoticed) {
    enum class Then { wait, type, resize };
    for (Then then : {Then::wait, Then::type, Then::resize}) {
        SCOPED_TRACE(static_cast<int>(then));
        SshServer server;
        server.start();
        SshSession* s = connectedSession(passwordSpec(server));
        ASSERT_TRUE(s);
        LogCapture logs;
        server.kill();
        if (then == Then::type)
            s->sendText("echo still-there", true);
        else if (then == Then::resize)
            s->terminal().resize(100, 30);
        ASSERT_TRUE(waitUntil([&] { return s->state() == SessionState::disconnected; }));
        EXPECT_TRUE(s->error());
        EXPECT_TRUE(s->bufferText().contains("[connection closed]"));
        EXPECT_TRUE(logs.contains("transport gone -> disconnected: "))
            << s->error().value_or("").toStdString();
    }
}

TEST_F(SessionTest, TwoJumpHostsInOrderEachKeyCheckedOnItsOwnHostAndPort) {
    SshServer j1, j2, target;
    j1.start();
    j2.start();
    target.start();
    ConnectionSpec spec = passwordSpec(target);
    spec.jumps = {passwordSpec(j1), passwordSpec(j2)};
    SshSession* s = connectedSession(spec, 30000);
    ASSERT_TRUE(s);
    const QString user = QString::fromStdString(target.user());
    const QString via1 = QString("[via %1@127.0.0.1:%2]").arg(user).arg(j1.port());
    const QString via2 = QString("[via %1@127.0.0.1:%2]").arg(user).arg(j2.port());
    const QString text = s->bufferText();
    ASSERT_TRUE(text.contains(via1) && text.contains(via2)) << text.toStdString();
    EXPECT_LT(text.indexOf(via1), text.indexOf(via2));
    EXPECT_TRUE(text.startsWith(via1 + "\n" + via2 + "\n")) << text.toStdString();
    EXPECT_EQ(colorsOf(s, via2.toStdU32String()), std::make_pair(kGrey, terminal::color::kDefault));
    ASSERT_EQ(m_prompts.size(), 3u);
    const SshServer* order[] = {&j1, &j2, &target};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_prompts[i].port, order[i]->port());
        EXPECT_EQ(m_prompts[i].fingerprint.toStdString(), order[i]->ed25519Fingerprint());
    }
    EXPECT_EQ(s->jumpClients().size(), 2u);
    EXPECT_TRUE(run(s, "echo through-$((1+1))-hops", "through-2-hops"));
}

// The passwords, key texts and passphrases of the connection settings and of every hop are dropped
// once the login is over, whether it worked or not; a rejected host key or a failed login closes the
// connection at once.
TEST_F(SessionTest, SecretsAreDroppedAndFailedConnectionsClosedOnceTheLoginIsOver) {
    SshServer j1, target;
    j1.start();
    target.start();
    struct Case {
        const char* name;
        bool acceptTargetKey;
        std::optional<QString> password;
        SessionState state;
    };
    const Case cases[] = {
        {"target key rejected", false, std::nullopt, SessionState::disconnected},
        {"wrong password", true, QString("wrong"), SessionState::disconnected},
        {"logged in", true, std::nullopt, SessionState::connected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionSpec spec = passwordSpec(target, c.password);
        spec.passphrase = QString("a passphrase");
        spec.jumps = {passwordSpec(j1)};
        spec.jumps[0].passphrase = QString("another one");
        const int targetPort = target.port();
        HostKeyPrompt prompt = [&](QString, int port, QString, QString, HostKeyStatus) -> QCoro::Task<bool> {
            co_return port != targetPort || c.acceptTargetKey;
        };
        SshSession* s = m_manager->open(spec, prompt, false);
        ASSERT_TRUE(waitUntil([&] { return settled(s); }, 30000));
        EXPECT_EQ(s->state(), c.state) << s->bufferText().toStdString();
        for (const ConnectionSpec* hop : {&s->spec(), &s->spec().jumps.at(0)}) {
            EXPECT_FALSE(hop->password);
            EXPECT_FALSE(hop->privateKeyPem);
            EXPECT_FALSE(hop->passphrase);
        }
        ASSERT_TRUE(s->client());
        EXPECT_EQ(s->client()->isClosed(), c.state == SessionState::disconnected);
        for (const auto& jump : s->jumpClients())
            EXPECT_EQ(jump->isClosed(), c.state == SessionState::disconnected);
    }
}

// Keyboard-interactive rounds that the password cannot answer are asked through the prompt, for the
// jump host and the target alike; a wrong code or a cancelled question ends the login.
TEST_F(SessionTest, SecondFactorIsAskedForOnEveryHop) {
    const QString code = "246810";
    SshServer j1, target;
    j1.requireSecondFactor(code.toStdString());
    target.requireSecondFactor(code.toStdString());
    j1.start();
    target.start();
    struct Case {
        const char* name;
        std::vector<std::optional<QString>> answers; // in the order asked; none cancels
        int asked;
        SessionState state;
        QString error;
    };
    const Case cases[] = {
        {"codes for both hops", {code, code}, 2, SessionState::connected, {}},
        {"a wrong code for the target",
         {code, QString("135790")},
         2,
         SessionState::disconnected,
         "All authentication methods failed"},
        {"cancelled on the jump host", {std::nullopt}, 1, SessionState::disconnected, "Login cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionSpec spec = passwordSpec(target);
        spec.jumps = {passwordSpec(j1)};
        QStringList asked;
        KbdInteractivePrompt answer =
            [&](QString host, int port, QString user,
                ssh::KbdInteractiveRound round) -> QCoro::Task<std::optional<QStringList>> {
            for (const auto& question : round.questions)
                asked << QString("%1@%2:%3 %4").arg(user, host).arg(port).arg(question.text);
            const size_t index = size_t(asked.size()) - 1;
            if (index >= c.answers.size() || !c.answers[index])
                co_return std::nullopt;
            co_return QStringList{*c.answers[index]};
        };
        SshSession* s = m_manager->open(spec, prompt(), false, answer);
        ASSERT_TRUE(waitUntil([&] { return settled(s); }, 30000));
        EXPECT_EQ(s->state(), c.state) << s->bufferText().toStdString();
        const QString user = QString::fromStdString(target.user());
        const QStringList expected =
            QStringList{QString("%1@127.0.0.1:%2 STRESS Password: ").arg(user).arg(j1.port()),
                        QString("%1@127.0.0.1:%2 STRESS Password: ").arg(user).arg(target.port())}
                .mid(0, c.asked);
        EXPECT_EQ(asked, expected);
        if (c.state == SessionState::connected) {
            EXPECT_TRUE(run(s, "echo second-$((1+1))-factor", "second-2-factor"));
        } else {
            EXPECT_EQ(s->error(), c.error);
            EXPECT_TRUE(s->bufferText().contains("[error] " + c.error)) << s->bufferText().toStdString();
        }
    }
}

TEST_F(SessionTest, RejectedKeyOnAJumpHopStopsBeforeTheNextHops) {
    SshServer j1, target;
    j1.start();
    target.start();
    m_acceptKeys = false;
    ConnectionSpec spec = passwordSpec(target);
    spec.jumps = {passwordSpec(j1)};
    SshSession* s = open(spec);
    ASSERT_TRUE(waitUntil([&] { return settled(s); }));
    EXPECT_EQ(s->state(), SessionState::disconnected);
    EXPECT_EQ(m_prompts.size(), 1u);
    EXPECT_TRUE(s->bufferText().contains("[error] ")) << s->bufferText().toStdString();
}

TEST_F(SessionTest, DropbearPasswordKeyAndShell) {
    SshServer server(SshServer::Kind::Dropbear);
    server.start();
    SshSession* s = connectedSession(passwordSpec(server));
    ASSERT_TRUE(s);
    EXPECT_EQ(m_prompts.at(0).fingerprint.toStdString(), server.ed25519Fingerprint());
    EXPECT_TRUE(run(s, "echo dropbear-$((2*21))", "dropbear-42"));

    test::TempDir keys;
    for (const char* type : {"ed25519", "rsa"}) {
        SCOPED_TRACE(type);
        const KeyPair key = generateKey(keys.path(), type, type);
        server.authorizeKey(key.publicKeyLine);
        SshSession* k = open(keySpec(server, key.privateKey));
        ASSERT_TRUE(waitUntil([&] { return settled(k); }));
        EXPECT_EQ(k->state(), SessionState::connected) << k->bufferText().toStdString();
    }
}

} // namespace
