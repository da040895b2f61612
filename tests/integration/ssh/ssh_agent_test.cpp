// Logins with the keys of a real ssh-agent, on every hop of a jump chain, and agent forwarding to the
// target's shell.
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "ssh_agent_fixture.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"
#include "test_logins.h"

#include <gtest/gtest.h>

using namespace otterterm;
using otterterm::test::generateKey;
using otterterm::test::KeyPair;
using otterterm::test::SshAgent;
using otterterm::test::SshServer;

namespace {

bool waitUntil(const auto& done, int timeoutMs = 20000) {
    return test::waitUntil(done, timeoutMs);
}

// The test account with no password and no key: only an agent can log it in.
ConnectionSpec bareLogin(const SshServer& server) {
    ConnectionSpec spec = test::passwordLogin(server);
    spec.password.reset();
    return spec;
}

// The fingerprints of the keys the server took for logins, in order.
std::vector<std::string> acceptedKeys(const SshServer& server) {
    std::vector<std::string> fingerprints;
    const std::string log = server.log();
    for (size_t at = log.find("Accepted publickey"); at != std::string::npos;
         at = log.find("Accepted publickey", at + 1)) {
        const size_t fp = log.find("SHA256:", at);
        const size_t end = log.find_first_of(" \r\n", fp);
        if (fp != std::string::npos)
            fingerprints.push_back(log.substr(fp, end - fp));
    }
    return fingerprints;
}

class AgentLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dataDirs.root().isEmpty());
        m_knownHosts = KnownHosts::load(m_dataDirs.root());
        m_manager = std::make_unique<SshSessionManager>(m_knownHosts.get());
        ASSERT_TRUE(m_agent.add(m_agentKey));
    }

    SshSession* settledSession(const ConnectionSpec& spec) {
        SshSession* s = m_manager->open(spec, test::trustHostKey, false);
        EXPECT_TRUE(waitUntil([&] { return s->state() != SessionState::connecting; }));
        return s;
    }
    // Types a command and waits for a marker that only its output can contain.
    static bool run(SshSession* s, const QString& command, const QString& marker) {
        s->sendText(command, true);
        return waitUntil([&] { return s->bufferText().contains(marker); });
    }

    test::TempDir m_keys;
    // The identity's key and a key that only the agent holds.
    KeyPair m_identityKey = generateKey(m_keys.path(), "identity", "ed25519");
    KeyPair m_agentKey = generateKey(m_keys.path(), "agent", "ed25519");
    SshAgent m_agent;
    test::TempAppDirs m_dataDirs;
    std::unique_ptr<KnownHosts> m_knownHosts;
    std::unique_ptr<SshSessionManager> m_manager;
};

TEST_F(AgentLoginTest, AgentKeysAreTriedFirstAndOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool useAgent;
        bool identityKey;
        bool agentKeyAuthorized;
        SessionState state;
        const char* acceptedKey; // "agent" or "identity", when logged in
    };
    const Case cases[] = {
        {"agent key alone", true, false, true, SessionState::connected, "agent"},
        {"agent key before the identity's", true, true, true, SessionState::connected, "agent"},
        {"refused agent key, then the identity's", true, true, false, SessionState::connected, "identity"},
        {"agent off: the identity's key", false, true, true, SessionState::connected, "identity"},
        {"agent off and no identity", false, false, true, SessionState::disconnected, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SshServer server;
        server.start();
        server.authorizeKey(m_identityKey.publicKeyLine);
        if (c.agentKeyAuthorized)
            server.authorizeKey(m_agentKey.publicKeyLine);
        ConnectionSpec spec = bareLogin(server);
        spec.useAgent = c.useAgent;
        if (c.identityKey)
            spec.privateKeyPem = QString::fromStdString(m_identityKey.privateKey);
        SshSession* s = settledSession(spec);
        EXPECT_EQ(s->state(), c.state) << s->bufferText().toStdString();
        if (c.acceptedKey) {
            const KeyPair& key = std::string(c.acceptedKey) == "agent" ? m_agentKey : m_identityKey;
            EXPECT_EQ(acceptedKeys(server), std::vector<std::string>{key.fingerprint}) << server.log();
        } else {
            EXPECT_EQ(s->error(), QString("All authentication methods failed"));
            EXPECT_TRUE(acceptedKeys(server).empty());
        }
    }
}

// The agent offers a key the server takes, then refuses to sign with it: the login goes on with the
// identity's key.
TEST_F(AgentLoginTest, AnAgentThatRefusesToSignLeavesTheIdentitysKey) {
    const KeyPair unconfirmed = generateKey(m_keys.path(), "unconfirmed", "ed25519");
    ASSERT_TRUE(m_agent.add(unconfirmed, true));
    SshServer server;
    server.start();
    server.authorizeKey(unconfirmed.publicKeyLine);
    server.authorizeKey(m_identityKey.publicKeyLine);
    ConnectionSpec spec = bareLogin(server);
    spec.useAgent = true;
    spec.privateKeyPem = QString::fromStdString(m_identityKey.privateKey);
    SshSession* s = settledSession(spec);
    EXPECT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
    EXPECT_EQ(acceptedKeys(server), std::vector<std::string>{m_identityKey.fingerprint}) << server.log();
}

TEST_F(AgentLoginTest, TheAgentIsTheOneOfTheEnvironmentAtConnectTime) {
    SshServer server;
    server.start();
    server.authorizeKey(m_agentKey.publicKeyLine);
    ConnectionSpec spec = bareLogin(server);
    spec.useAgent = true;
    const std::string socket = m_agent.socketPath();
    ::unsetenv("SSH_AUTH_SOCK");
    EXPECT_EQ(settledSession(spec)->state(), SessionState::disconnected);
    ::setenv("SSH_AUTH_SOCK", (m_keys.path() + "/no-agent-here").c_str(), 1);
    EXPECT_EQ(settledSession(spec)->state(), SessionState::disconnected);
    ::setenv("SSH_AUTH_SOCK", socket.c_str(), 1);
    EXPECT_EQ(settledSession(spec)->state(), SessionState::connected);
}

TEST_F(AgentLoginTest, EveryJumpHostLogsInWithTheAgentKeyToo) {
    SshServer jump, target;
    jump.start();
    target.start();
    jump.authorizeKey(m_agentKey.publicKeyLine);
    target.authorizeKey(m_agentKey.publicKeyLine);
    ConnectionSpec spec = bareLogin(target);
    spec.useAgent = true;
    spec.jumps = {bareLogin(jump)};
    SshSession* s = settledSession(spec);
    ASSERT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
    EXPECT_EQ(s->jumpClients().size(), 1u);
    for (const SshServer* server : {&jump, &target})
        EXPECT_EQ(acceptedKeys(*server), std::vector<std::string>{m_agentKey.fingerprint}) << server->log();
    EXPECT_TRUE(run(s, "echo via-$((2*3))", "via-6"));
}

TEST_F(AgentLoginTest, ForwardedAgentListsItsKeysOnTheServerOnlyWhenForwardingIsOn) {
    SshServer server;
    server.start();
    server.authorizeKey(m_identityKey.publicKeyLine);
    for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forwarding on" : "forwarding off");
        ConnectionSpec spec = bareLogin(server);
        spec.privateKeyPem = QString::fromStdString(m_identityKey.privateKey);
        spec.forwardAgent = forward;
        SshSession* s = settledSession(spec);
        ASSERT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
        // The marker is split in the typed line, so only the command's output holds it whole.
        ASSERT_TRUE(run(s, "ssh-add -l; echo st''atus=$?.", "status=")) << s->bufferText().toStdString();
        const QString text = s->bufferText();
        if (forward) {
            EXPECT_TRUE(text.contains(QString::fromStdString(m_agentKey.fingerprint))) << text.toStdString();
            EXPECT_TRUE(text.contains("status=0.")) << text.toStdString();
        } else {
            EXPECT_TRUE(text.contains("Could not open a connection to your authentication agent"))
                << text.toStdString();
            EXPECT_TRUE(text.contains("status=2.")) << text.toStdString();
        }
        m_manager->close(s);
    }
}

// The server's agent connections are refused when the local agent has gone since the login; the
// shell goes on.
TEST_F(AgentLoginTest, AGoneLocalAgentRefusesTheServersConnectionsAndTheShellGoesOn) {
    SshServer server;
    server.start();
    server.authorizeKey(m_identityKey.publicKeyLine);
    ConnectionSpec spec = bareLogin(server);
    spec.privateKeyPem = QString::fromStdString(m_identityKey.privateKey);
    spec.forwardAgent = true;
    ::setenv("SSH_AUTH_SOCK", (m_keys.path() + "/gone.sock").c_str(), 1);
    SshSession* s = settledSession(spec);
    ASSERT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
    ASSERT_TRUE(run(s, "ssh-add -l; echo st''atus=$?.", "status=")) << s->bufferText().toStdString();
    // The server did make a socket for the agent (forwarding was asked for), but its connection failed.
    // ssh-add sees the refusal as an end of file ("communication with agent failed", status 1) or, when
    // the socket is closed before it writes its request, as SIGPIPE (status 141).
    const QString text = s->bufferText();
    EXPECT_FALSE(text.contains("Could not open a connection to your authentication agent"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("status=1.") || text.contains("status=141.")) << text.toStdString();
    EXPECT_TRUE(run(s, "echo still-$((4+4))", "still-8"));
    EXPECT_EQ(s->state(), SessionState::connected);
}

} // namespace
