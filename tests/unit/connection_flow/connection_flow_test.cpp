#include "core/run_blocking.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"
#include "features/hosts/connection_flow.h"
#include "features/hosts/session_reconnect.h"
#include "temp_app_dirs.h"

#include <deque>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

// isShown reports shown, and showMessage only records the text it is given.
class FakeScreen : public ConnectionContext {
public:
    bool isShown() const override { return shown; }
    void showMessage(const QString& text) override { messages << text; }
    // Answers are taken from the front of passwords; an empty queue answers nullopt, which the
    // flow treats as a cancel. hideWhenAsked clears shown during the prompt, so the flow sees the
    // screen gone once the answer comes back.
    QCoro::Task<std::optional<QString>> askPassword(PasswordPromptModel model) override {
        passwordTitles << model.title;
        if (hideWhenAsked)
            shown = false;
        std::optional<QString> answer;
        if (!passwords.empty()) {
            answer = passwords.front();
            passwords.pop_front();
        }
        co_return answer;
    }
    // Records the title and gives the same fixed answer every time; the parent QObject is ignored.
    QCoro::Task<bool> askHostKey(HostKeyPromptModel model, QObject*) override {
        hostKeyTitles << model.title;
        co_return acceptHostKeys;
    }
    // Always answers nullopt.
    QCoro::Task<std::optional<QStringList>> askLoginQuestions(LoginQuestionsPromptModel, QObject*) override {
        co_return std::nullopt;
    }

    bool shown = true;
    bool hideWhenAsked = false;
    bool acceptHostKeys = false;
    std::deque<std::optional<QString>> passwords;
    QStringList messages;
    QStringList passwordTitles;
    QStringList hostKeyTitles;
};

class ConnectionFlowTest : public ::testing::Test {
protected:
    qint64 addHost(const QString& label, std::optional<qint64> identity = std::nullopt,
                   std::optional<qint64> jump = std::nullopt, bool mosh = false) {
        ServersCompanion row;
        row.label = label;
        row.host = "127.0.0.1";
        row.port = 1; // refused at once when a session does connect
        row.username = label + "-user";
        row.identityId = identity;
        row.jumpServerId = jump;
        row.useMosh = mosh;
        return runBlocking(servers.add(row));
    }
    // A host can't name itself or a later host as its jump when it is added, because that id does
    // not exist yet, so cycles are closed afterwards with an update that sets only jumpServerId.
    void setJump(qint64 id, qint64 jump) {
        ServersCompanion row;
        row.jumpServerId = std::optional<qint64>(jump);
        runBlocking(servers.update(id, row));
    }
    qint64 addIdentity(const QString& label, const QString& kind, const QString& secret,
                       std::optional<QString> passphrase = std::nullopt) {
        IdentitiesCompanion row;
        row.label = label;
        row.kind = kind;
        return runBlocking(identities.add(row, secret, passphrase));
    }
    Server host(qint64 id) { return runBlocking(servers.getById(id)); }
    // Calls specForServer directly, without the session manager, so a spec can be checked without
    // opening anything.
    ConnectionSpec spec(qint64 id) {
        return runBlocking(
            specForServer(QPointer<ConnectionContext>(&screen), servers, identities, host(id)));
    }
    // ConnectAborted is caught first so a cancel reads "aborted", apart from real errors. "none"
    // means the spec was built.
    std::string specError(qint64 id) {
        try {
            spec(id);
        } catch (const ConnectAborted&) {
            return "aborted";
        } catch (const std::exception& e) {
            return e.what();
        }
        return "none";
    }
    // The agent lambda captures a copy of agent, so the flow reads the settings given to this
    // call.
    void connect(qint64 id, AgentSettings agent = {}) {
        ConnectionServices services{servers, identities, sessions, [] { return false; },
                                    [agent] { return agent; }};
        runBlocking(connectToServer(QPointer<ConnectionContext>(&screen), services, host(id)));
    }

    // Members are built in declaration order. dirs comes before the database file inside it,
    // secrets before the IdentitiesRepo using it, and knownHosts before the SshSessionManager
    // holding its raw pointer.
    test::TempAppDirs dirs;
    AppDatabase database{dirs.root() + "/otterterm.sqlite"};
    InMemorySecretStore secrets;
    ServersRepo servers{database};
    IdentitiesRepo identities{database, secrets};
    std::unique_ptr<KnownHosts> knownHosts = KnownHosts::load(dirs.root());
    SshSessionManager sessions{knownHosts.get()};
    FakeScreen screen;
};

// An empty answer is kept as an empty password, not taken as a cancel, unlike nullopt.
TEST_F(ConnectionFlowTest, HostWithoutIdentityAsksForThePasswordAndKeepsAnEmptyOne) {
    const qint64 id = addHost("web");
    screen.passwords = {QString("")};
    const ConnectionSpec s = spec(id);
    EXPECT_EQ(screen.passwordTitles, QStringList{"Password for web-user@127.0.0.1"});
    EXPECT_EQ(s.password, QString(""));
    EXPECT_FALSE(s.privateKeyPem);
    EXPECT_EQ(s.username, "web-user");
}

// A key identity fills privateKeyPem and, if stored, passphrase. A password identity fills
// password. None of the three prompts.
TEST_F(ConnectionFlowTest, IdentityCredentials) {
    const qint64 withPassphrase = addIdentity("k1", "key", "PEM-1", QString("pp"));
    const qint64 noPassphrase = addIdentity("k2", "key", "PEM-2");
    const qint64 password = addIdentity("pw", "password", "hunter2");

    ConnectionSpec s = spec(addHost("a", withPassphrase));
    EXPECT_EQ(s.privateKeyPem, QString("PEM-1"));
    EXPECT_EQ(s.passphrase, QString("pp"));
    EXPECT_FALSE(s.password);

    s = spec(addHost("b", noPassphrase));
    EXPECT_EQ(s.privateKeyPem, QString("PEM-2"));
    EXPECT_FALSE(s.passphrase);

    s = spec(addHost("c", password));
    EXPECT_EQ(s.password, QString("hunter2"));
    EXPECT_FALSE(s.privateKeyPem);
    EXPECT_TRUE(screen.passwordTitles.isEmpty());
}

// Removing the stored secret after adding the identity leaves a host whose identity has none;
// connect then reports it and opens no session.
TEST_F(ConnectionFlowTest, IdentityWithoutSecretShowsAMessageAndOpensNothing) {
    const qint64 identity = addIdentity("lost", "key", "PEM");
    runBlocking(secrets.remove(SecretKeys::identitySecret(identity)));
    const qint64 id = addHost("a", identity);
    connect(id);
    EXPECT_EQ(screen.messages, QStringList{"No secret stored for identity \"lost\""});
    EXPECT_TRUE(sessions.sessions().isEmpty());
}

// Chain t→b→c is listed farthest first: jumps[0] is c, jumps[1] is b. Only the target prompts. b
// has no identity, so its password stays empty, and no hop keeps mosh or nested jumps even though
// all three hosts asked for mosh.
TEST_F(ConnectionFlowTest, JumpChainIsFlattenedFarthestFirstWithoutPromptsOrMosh) {
    const qint64 key = addIdentity("k", "key", "PEM-C");
    const qint64 c = addHost("c", key, std::nullopt, true);
    const qint64 b = addHost("b", std::nullopt, c, true);
    const qint64 t = addHost("t", std::nullopt, b, true);
    screen.passwords = {QString("pw-t")};
    const ConnectionSpec s = spec(t);
    EXPECT_EQ(screen.passwordTitles.size(), 1); // the target only
    EXPECT_EQ(s.password, QString("pw-t"));
    EXPECT_TRUE(s.useMosh);
    ASSERT_EQ(s.jumps.size(), 2u);
    EXPECT_EQ(s.jumps[0].username, "c-user");
    EXPECT_EQ(s.jumps[0].privateKeyPem, QString("PEM-C"));
    EXPECT_EQ(s.jumps[1].username, "b-user");
    EXPECT_FALSE(s.jumps[1].password); // never asked: logs in with "none"
    for (const auto& hop : s.jumps) {
        EXPECT_FALSE(hop.useMosh);
        EXPECT_TRUE(hop.jumps.empty());
    }
}

// The error names the first host reached twice: "self" when the host jumps through itself, and "b"
// for t→b→c→b. Through connect, the same text goes to showMessage and no session opens.
TEST_F(ConnectionFlowTest, CyclesAreReportedAtTheHostMetTwice) {
    const qint64 self = addHost("self");
    setJump(self, self);
    screen.passwords = {QString("x"), QString("x")};
    EXPECT_EQ(specError(self), "Jump host chain has a cycle at \"self\"");

    const qint64 b = addHost("b");
    const qint64 c = addHost("c", std::nullopt, b);
    setJump(b, c);
    const qint64 t = addHost("t", std::nullopt, b);
    EXPECT_EQ(specError(t), "Jump host chain has a cycle at \"b\"");

    screen.passwords = {QString("x")};
    connect(t);
    EXPECT_EQ(screen.messages.last(), "Jump host chain has a cycle at \"b\"");
    EXPECT_TRUE(sessions.sessions().isEmpty());
}

// The first connect is cancelled, and in the second the screen hides while asking. Neither opens a
// session, sets lastUsedAt or shows a message.
TEST_F(ConnectionFlowTest, CancelledPromptOrHiddenScreenOpensNothingAndLeavesLastUsed) {
    const qint64 id = addHost("a");
    screen.passwords = {std::nullopt};
    connect(id);
    screen.passwords = {QString("pw")};
    screen.hideWhenAsked = true;
    connect(id);
    EXPECT_TRUE(sessions.sessions().isEmpty());
    EXPECT_FALSE(host(id).lastUsedAt);
    EXPECT_TRUE(screen.messages.isEmpty());
}

// The session is opened even though port 1 refuses. lastUsedAt is written without blocking
// connect, hence the wait.
TEST_F(ConnectionFlowTest, SuccessOpensTheSessionAndMarksTheHostUsed) {
    const qint64 pw = addIdentity("pw", "password", "secret");
    const qint64 id = addHost("a", pw);
    connect(id);
    ASSERT_EQ(sessions.sessions().size(), 1);
    EXPECT_EQ(sessions.sessions()[0]->spec().password, QString("secret"));
    EXPECT_TRUE(test::waitUntil([&] { return host(id).lastUsedAt.has_value(); }));
}

// AgentSettings initializes as {useAgent, forwardAgent}. Both go only to the target spec; the jump
// hop gets neither, even with {true, true}.
TEST_F(ConnectionFlowTest, AgentSettingsGoToTheTargetWhichTriesTheAgentOnEveryHop) {
    const qint64 pw = addIdentity("pw", "password", "secret");
    const qint64 jump = addHost("j", pw);
    const qint64 id = addHost("a", pw, jump);
    connect(id, {true, true});
    connect(id, {false, false});
    ASSERT_EQ(sessions.sessions().size(), 2);
    const ConnectionSpec& with = sessions.sessions()[0]->spec();
    EXPECT_TRUE(with.useAgent);
    EXPECT_TRUE(with.forwardAgent);
    ASSERT_EQ(with.jumps.size(), 1u);
    EXPECT_FALSE(with.jumps[0].useAgent);
    EXPECT_FALSE(with.jumps[0].forwardAgent);
    EXPECT_FALSE(sessions.sessions()[1]->spec().useAgent);
    EXPECT_FALSE(sessions.sessions()[1]->spec().forwardAgent);
}

// Points t at id 12345, which names no row, after deleting its real jump host. The lookup error
// must come out as a real error, not an abort or success.
TEST_F(ConnectionFlowTest, MissingJumpHostRowPassesTheErrorOn) {
    const qint64 b = addHost("b");
    const qint64 t = addHost("t", std::nullopt, b);
    runBlocking(servers.remove(b));
    ServersCompanion row;
    row.jumpServerId = std::optional<qint64>(12345);
    runBlocking(servers.update(t, row));
    screen.passwords = {QString("x")};
    const std::string error = specError(t);
    EXPECT_NE(error, "aborted");
    EXPECT_NE(error, "none");
}

// A mismatch gets the stronger title, button and warning, while an unknown key has no warning, and
// address joins host and port. promptHostKey returns the screen's answer while it is shown and
// false without asking once it isn't, so only one title is recorded.
TEST_F(ConnectionFlowTest, HostKeyPromptTexts) {
    const auto changed =
        HostKeyPromptModel::make("h", 22, "ssh-ed25519", "SHA256:x", HostKeyStatus::mismatch);
    EXPECT_EQ(changed.title, "HOST KEY CHANGED!");
    EXPECT_EQ(changed.acceptLabel, "Accept anyway");
    EXPECT_EQ(changed.warning, "The host key does not match the one previously accepted. This could mean a "
                               "man-in-the-middle attack.");
    EXPECT_EQ(changed.address, "h:22");
    const auto unknown =
        HostKeyPromptModel::make("h", 2222, "rsa-sha2-512", "SHA256:y", HostKeyStatus::unknown);
    EXPECT_EQ(unknown.title, "Unknown host");
    EXPECT_EQ(unknown.acceptLabel, "Accept");
    EXPECT_TRUE(unknown.warning.isEmpty());

    screen.acceptHostKeys = true;
    QPointer<ConnectionContext> ctx(&screen);
    EXPECT_TRUE(runBlocking(promptHostKey(ctx, "h", 22, "t", "f", HostKeyStatus::unknown)));
    screen.shown = false;
    EXPECT_FALSE(runBlocking(promptHostKey(ctx, "h", 22, "t", "f", HostKeyStatus::unknown)));
    EXPECT_EQ(screen.hostKeyTitles.size(), 1);
}

// Tabs whose sessions have ended (the test hosts refuse at once), reconnected in place.
class ReconnectTest : public ConnectionFlowTest {
protected:
    // QList::value gives nullptr past the end, and ended checks for that before reading state.
    SshSession* tab(int index) { return sessions.sessions().value(index); }
    bool ended(int index) { return tab(index) && tab(index)->state() == SessionState::disconnected; }
    void reconnect(int index) { runBlocking(reconnector.reconnect(tab(index))); }
    // A spec that fails at once, for opening sessions directly through the manager.
    static ConnectionSpec refused() {
        ConnectionSpec spec;
        spec.host = "127.0.0.1";
        spec.port = 1;
        spec.username = "u";
        return spec;
    }

    AgentSettings agentNow;
    // Declared after agentNow and reading it through this at each reconnect, so changes made after
    // construction take effect.
    SessionReconnector reconnector{sessions, &screen, [] { return false; }, [this] { return agentNow; }};
};

// Tab 0 (host a, no identity) prompts each time, and tab 1 uses a stored password. Reconnecting
// tab 0 asks again and puts a new session at index 0, leaving tab 1 and activeIndex 1 as they
// were. The new session reuses the same terminal object and title. The old one is disposed, then
// deleted later, hence the wait on the QPointer.
TEST_F(ReconnectTest, ASavedHostReconnectsInItsTabBelowTheOldOutputAndAsksThePasswordAgain) {
    const qint64 a = addHost("a");
    const qint64 b = addHost("b", addIdentity("pw", "password", "secret"));
    screen.passwords = {QString("first")};
    connect(a);
    connect(b);
    ASSERT_TRUE(test::waitUntil([&] { return ended(0) && ended(1); }));
    SshSession* old = tab(0);
    SshSession* other = tab(1);
    old->writeToTerminal("marker-before\r\n");
    const terminal::Terminal* terminal = &old->terminal();
    QPointer<SshSession> oldAlive(old);

    screen.passwords = {QString("second")};
    reconnect(0);
    ASSERT_EQ(sessions.sessions().size(), 2);
    ASSERT_NE(tab(0), old);
    EXPECT_EQ(tab(1), other);
    EXPECT_EQ(sessions.activeIndex(), 1);
    EXPECT_EQ(tab(0)->spec().password, QString("second"));
    EXPECT_EQ(screen.passwordTitles, QStringList(2, "Password for a-user@127.0.0.1"));
    EXPECT_EQ(&tab(0)->terminal(), terminal);
    EXPECT_EQ(tab(0)->title(), old->title());
    EXPECT_TRUE(old->disposed());
    EXPECT_TRUE(test::waitUntil([&] { return oldAlive.isNull(); }));

    ASSERT_TRUE(test::waitUntil([&] { return ended(0); }));
    // The buffer must hold, in order, the old output marker, a separator line of 80 U+2500
    // characters, and the "[error]" from the new refused attempt.
    const QString text = tab(0)->bufferText();
    const auto marker = text.indexOf("marker-before");
    const auto separator = text.indexOf(QString(80, QChar(0x2500)));
    ASSERT_GE(marker, 0) << text.toStdString();
    EXPECT_GT(separator, marker) << text.toStdString();
    EXPECT_GT(text.lastIndexOf("[error]"), separator) << text.toStdString();

    // The new session reconnects the same way.
    screen.passwords = {QString("third")};
    reconnect(0);
    // Reconnecting the replacement session prompts a third time.
    EXPECT_EQ(screen.passwordTitles.size(), 3);
    EXPECT_EQ(tab(0)->spec().password, QString("third"));
    EXPECT_TRUE(test::waitUntil([&] { return host(a).lastUsedAt.has_value(); }));
}

// The reconnect takes agentNow at that moment, {false, true}, and not the {true, true} the tab was
// first opened with.
TEST_F(ReconnectTest, TheNewSessionTakesTheAgentSettingsOfNow) {
    connect(addHost("a", addIdentity("pw", "password", "secret")), {true, true});
    ASSERT_TRUE(test::waitUntil([&] { return ended(0); }));
    agentNow = {false, true};
    reconnect(0);
    ASSERT_EQ(sessions.sessions().size(), 1);
    EXPECT_FALSE(tab(0)->spec().useAgent);
    EXPECT_TRUE(tab(0)->spec().forwardAgent);
}

// A cancelled prompt leaves the old session in place with no message. Once the host row is gone,
// reconnect shows one "Failed to connect: " message and neither replaces nor disposes the old
// session.
TEST_F(ReconnectTest, AReconnectThatCannotStartLeavesTheTabAsItWas) {
    const qint64 a = addHost("a");
    screen.passwords = {QString("pw")};
    connect(a);
    ASSERT_TRUE(test::waitUntil([&] { return ended(0); }));
    SshSession* old = tab(0);

    screen.passwords = {std::nullopt};
    reconnect(0);
    EXPECT_EQ(tab(0), old);
    EXPECT_TRUE(screen.messages.isEmpty());

    runBlocking(servers.remove(a));
    reconnect(0);
    EXPECT_EQ(tab(0), old);
    EXPECT_FALSE(old->disposed());
    ASSERT_EQ(screen.messages.size(), 1);
    EXPECT_TRUE(screen.messages[0].startsWith("Failed to connect: ")) << screen.messages[0].toStdString();
}

// The manager's reconnect returns nullptr, and changes nothing, for a session still connecting and
// for one that is not in its tabs, even when that one is disposed.
TEST_F(ReconnectTest, OnlyADisconnectedSessionInATabIsReplaced) {
    const ConnectionSpec spec = refused();
    SshSession* connecting = sessions.open(spec, {}, false);
    ASSERT_EQ(connecting->state(), SessionState::connecting);
    EXPECT_EQ(sessions.reconnect(connecting, spec, {}, false), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return ended(0); }));

    // Built outside the manager and disposed, so it is ended but belongs to no tab.
    SshSession outside(spec, false);
    outside.dispose();
    EXPECT_EQ(sessions.reconnect(&outside, spec, {}, false), nullptr);
    EXPECT_EQ(tab(0), connecting);
}

// reconnectRequested fires only for Enter after the session ended. Enter while connecting, typed
// text and a paste ending in "\r" do not count. In new-line mode Enter sends CR LF and still
// counts.
TEST_F(ReconnectTest, EnterInTheTerminalOfAnEndedSessionAsksToReconnect) {
    SshSession* session = sessions.open(refused(), {}, false);
    int asked = 0;
    QObject::connect(session, &SshSession::reconnectRequested, [&] { ++asked; });
    session->terminal().sendKey(terminal::Key::Enter);
    EXPECT_EQ(asked, 0); // still connecting
    ASSERT_TRUE(test::waitUntil([&] { return ended(0); }));
    session->terminal().sendText("x");
    session->terminal().paste("ls\r");
    EXPECT_EQ(asked, 0);
    session->terminal().sendKey(terminal::Key::Enter);
    EXPECT_EQ(asked, 1);
    session->terminal().write("\x1b[20h"); // new-line mode: Enter sends CR LF
    session->terminal().sendKey(terminal::Key::Enter);
    EXPECT_EQ(asked, 2);
}

// A quick-connect spec with a password prompts again on every call, and a cancel throws
// ConnectAborted. A spec with a pasted key comes back unchanged with no prompt, so the title count
// stays at 2.
TEST_F(ReconnectTest, QuickConnectAsksThePasswordAgainAndKeepsAPastedKey) {
    ConnectionSpec withPassword;
    withPassword.host = "h";
    withPassword.username = "u";
    withPassword.password = QString("typed");
    const ReconnectSpec again = quickConnectReconnect(&screen, withPassword);
    screen.passwords = {QString("retyped"), std::nullopt};
    EXPECT_EQ(runBlocking(again()).password, QString("retyped"));
    EXPECT_THROW(runBlocking(again()), ConnectAborted);
    EXPECT_EQ(screen.passwordTitles, QStringList(2, "Password for u@h"));

    ConnectionSpec withKey = withPassword;
    withKey.password.reset();
    withKey.privateKeyPem = QString("PEM");
    withKey.passphrase = QString("pp");
    EXPECT_EQ(runBlocking(quickConnectReconnect(&screen, withKey)()), withKey);
    EXPECT_EQ(screen.passwordTitles.size(), 2);
}

} // namespace
} // namespace otterterm
