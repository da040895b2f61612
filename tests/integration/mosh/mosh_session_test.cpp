// A whole session over Mosh: logged in through a real sshd, handed over to the real mosh-server.
#include "core/known_hosts.h"
#include "core/mosh/mosh_client.h"
#include "core/ssh_session.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"
#include "test_logins.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

bool waitUntil(const auto& done, int timeoutMs = 20000) {
    return test::waitUntil(done, timeoutMs);
}

class MoshSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new test::SshServer();
        server->start();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        m_knownHosts = KnownHosts::load(m_dataDirs.root());
        m_manager = std::make_unique<SshSessionManager>(m_knownHosts.get());
    }

    // A connected Mosh session showing the remote prompt.
    SshSession* openMosh() {
        ConnectionSpec spec = test::passwordLogin(*server);
        spec.useMosh = true;
        SshSession* s = m_manager->open(spec, test::trustHostKey, false);
        EXPECT_TRUE(waitUntil([&] { return s->state() != SessionState::connecting; }));
        EXPECT_EQ(s->state(), SessionState::connected) << s->bufferText().toStdString();
        EXPECT_TRUE(waitUntil([&] { return s->bufferText().contains("~$"); }))
            << s->bufferText().toStdString();
        return s;
    }

    static test::SshServer* server;
    test::TempAppDirs m_dataDirs;
    std::unique_ptr<KnownHosts> m_knownHosts;
    std::unique_ptr<SshSessionManager> m_manager;
};
test::SshServer* MoshSessionTest::server = nullptr;

// Ten million random CJK characters compress to well over the 15 MiB one Mosh event can carry.
TEST_F(MoshSessionTest, PasteTooLargeToSendIsRefusedAndTheSessionGoesOn) {
    SshSession* s = openMosh();
    ASSERT_EQ(s->state(), SessionState::connected);
    QString paste(10'000'000, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (QChar& c : paste)
        c = QChar(char16_t(0x4E00 + random.bounded(0x5000)));
    s->sendText(paste);

    EXPECT_TRUE(s->bufferText().contains("[paste refused: too large to send over Mosh]"));
    EXPECT_EQ(s->state(), SessionState::connected);
    EXPECT_FALSE(s->mosh()->isClosed());
    s->sendText(QStringLiteral("echo still-$((40+2))"), true);
    EXPECT_TRUE(waitUntil([&] { return s->bufferText().contains("still-42"); }))
        << s->bufferText().toStdString();
}

// An ended Mosh tab reconnects over Mosh in the same terminal; the old Mosh client is gone.
TEST_F(MoshSessionTest, AnEndedTabReconnectsOverMoshBelowItsOldOutput) {
    SshSession* ended = openMosh();
    ended->sendText(QStringLiteral("echo marker-$((20+3))"), true);
    ASSERT_TRUE(waitUntil([&] { return ended->bufferText().contains("marker-23"); }));
    ended->sendText(QStringLiteral("exit"), true);
    ASSERT_TRUE(waitUntil([&] { return ended->state() == SessionState::disconnected; }))
        << ended->bufferText().toStdString();

    ConnectionSpec spec = test::passwordLogin(*server);
    spec.useMosh = true;
    SshSession* s = m_manager->reconnect(ended, spec, test::trustHostKey, false);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(ended->disposed());
    EXPECT_EQ(ended->mosh(), nullptr);
    EXPECT_EQ(m_manager->sessions(), QList<SshSession*>{s});
    EXPECT_TRUE(waitUntil([&] { return s->state() == SessionState::connected && s->mosh(); }))
        << s->bufferText().toStdString();
    s->sendText(QStringLiteral("echo after-$((40+2))"), true);
    ASSERT_TRUE(waitUntil([&] { return s->bufferText().contains("after-42"); }))
        << s->bufferText().toStdString();
    const QString text = s->bufferText();
    const auto separator = text.indexOf(QString(80, QChar(0x2500)));
    EXPECT_LT(text.indexOf("marker-23"), separator) << text.toStdString();
    EXPECT_LT(separator, text.lastIndexOf("[starting mosh-server]")) << text.toStdString();
}

// mosh-server cannot start on the host: the error line says why and what to do.
TEST(MoshStartFailureTest, SaysWhyMoshServerDidNotStart) {
    const struct {
        const char* name;
        const char* serverEnvironment;
        const char* reason;
    } cases[] = {
        {"not installed", "SetEnv PATH=/nonexistent",
         ": mosh-server is not installed on the host; install mosh there or turn Mosh off for this host"},
        // No locale data at all: neither the host's own locale nor the one the client asks for is UTF-8.
        {"no UTF-8 locale", "SetEnv LANG=C LOCPATH=/nonexistent",
         ": the host has no UTF-8 locale; generate en_US.UTF-8 there (for example with locale-gen)"},
    };
    for (const auto& c : cases) {
        test::SshServer server;
        server.addConfig(c.serverEnvironment);
        server.start();
        test::TempAppDirs dataDirs;
        const auto knownHosts = KnownHosts::load(dataDirs.root());
        SshSessionManager manager(knownHosts.get());
        ConnectionSpec spec = test::passwordLogin(server);
        spec.useMosh = true;
        SshSession* s = manager.open(spec, test::trustHostKey, false);
        EXPECT_TRUE(waitUntil([&] { return s->state() == SessionState::disconnected; })) << c.name;
        const std::string expected =
            std::string("mosh-server did not start (is mosh installed on the server?)") + c.reason;
        EXPECT_EQ(s->error().value_or(QString()).toStdString(), expected) << c.name;
        EXPECT_TRUE(s->bufferText().contains(QString::fromStdString("[error] " + expected)))
            << c.name << ": " << s->bufferText().toStdString();
    }
}

} // namespace
} // namespace otterterm
