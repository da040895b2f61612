// A saved host on an sshd that asks a one-time code after the password (PAM, password
// authentication off), opened from the home window.
#include "core/run_blocking.h"
#include "screen_fixture.h"
#include "sshd_fixture.h"

#include <QTest>

namespace otterterm::test {
namespace {

class SecondFactorEndToEndTest : public UiTest {
protected:
    void SetUp() override {
        std::string why;
        if (!TestUser::ensure(&why))
            GTEST_SKIP() << why;
        server.requireSecondFactor("246810");
        server.start();
        UiTest::SetUp();
    }

    // Opens the saved host, answers the password and host-key dialogs and waits for the code's.
    SshSession* openUntilTheCodeIsAsked() {
        ServersCompanion row;
        row.label = "two-factor sshd";
        row.host = QString::fromStdString(server.host());
        row.port = server.port();
        row.username = QString::fromStdString(server.user());
        ui->connectToServer(runBlocking(providers->serversRepoProvider().add(row)));
        EXPECT_TRUE(waitFor([&] { return item("passwordField") != nullptr; }));
        item("passwordField")->forceActiveFocus();
        typeText(QString::fromStdString(server.password()));
        QTest::keyClick(window(), Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }));
        click(item("hostKeyAccept"));
        EXPECT_TRUE(waitFor([&] { return item("loginQuestionField0") != nullptr; }, 20000));
        return providers->sessionManagerProvider().sessions().value(0);
    }

    SshServer server;
};

TEST_F(SecondFactorEndToEndTest, TheCodeIsAskedInItsDialogAndTheShellStarts) {
    SshSession* session = openUntilTheCodeIsAsked();
    ASSERT_TRUE(session);
    EXPECT_EQ(
        text("loginQuestionsTitle"),
        QString("Login to %1@127.0.0.1:%2").arg(QString::fromStdString(server.user())).arg(server.port()));
    EXPECT_EQ(text("loginQuestionText0"), "STRESS Password: ");
    EXPECT_EQ(item("loginQuestionField0")->property("echoMode").toInt(), 2); // TextInput.Password
    EXPECT_EQ(session->state(), SessionState::connecting);
    typeText("246810");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session->state() == SessionState::connected; }, 20000))
        << session->bufferText().toStdString();
    EXPECT_EQ(item("loginQuestionsDialog"), nullptr);
}

TEST_F(SecondFactorEndToEndTest, ClosingTheTabTakesItsQuestionAway) {
    SshSession* session = openUntilTheCodeIsAsked();
    ASSERT_TRUE(session);
    providers->sessionManagerProvider().close(session);
    ASSERT_TRUE(waitFor([&] { return item("loginQuestionsDialog") == nullptr; }));
    EXPECT_TRUE(providers->sessionManagerProvider().sessions().isEmpty());
}

} // namespace
} // namespace otterterm::test
