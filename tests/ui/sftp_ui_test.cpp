#include "screen_fixture.h"
#include "sshd_fixture.h"

#include <QTest>
#include <pwd.h>
#include <sys/stat.h>

namespace otterterm::test {
namespace {

// The file browser opened from the top bar on a real sshd, driven by mouse and keyboard.
class SftpUiTest : public UiTest {
protected:
    void SetUp() override {
        std::string why;
        if (!TestUser::ensure(&why))
            GTEST_SKIP() << why;
        server.start();
        UiTest::SetUp();
        ConnectionSpec spec;
        spec.host = QString::fromStdString(server.host());
        spec.port = server.port();
        spec.username = QString::fromStdString(server.user());
        spec.password = QString::fromStdString(server.password());
        session = providers->sessionManagerProvider().open(
            spec, [](QString, int, QString, QString, HostKeyStatus) -> QCoro::Task<bool> { co_return true; },
            false);
        ASSERT_TRUE(waitFor([&] { return session->state() == SessionState::connected; }, 20000));
    }

    QString shownPath() const {
        QQuickItem* path = item("sftpPath");
        return path ? path->property("text").toString() : QString();
    }

    SshServer server;
    SshSession* session = nullptr;
};

TEST_F(SftpUiTest, OpensFromTheTopBarAndMovesWithClicksEnterAndBackspace) {
    const QString home = QString::fromStdString(TestUser::home());
    const std::string folder = TestUser::home() + "/sftp-ui-folder";
    ::mkdir(folder.c_str(), 0755);
    if (const passwd* pw = ::getpwnam(server.user().c_str()))
        ::chown(folder.c_str(), pw->pw_uid, pw->pw_gid);

    click(item("files"));
    ASSERT_TRUE(waitFor([&] { return shownPath() == home && item("sftpRow_sftp-ui-folder"); }, 20000));
    ASSERT_TRUE(waitFor([&] { return !pagesBusy(); }));
    EXPECT_TRUE(item("sftpRow_..")); // the home folder is not "/"

    click(item("sftpRow_sftp-ui-folder"));
    ASSERT_TRUE(waitFor([&] { return shownPath() == home + "/sftp-ui-folder" && item("sftpRow_.."); }));
    QTest::keyClick(window(), Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([&] { return shownPath() == home && item("sftpRow_sftp-ui-folder"); }));

    // Enter opens the current row: the first one is "..".
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return shownPath() == home.section('/', 0, -2) || shownPath() == "/"; }));
    ::rmdir(folder.c_str());
}

} // namespace
} // namespace otterterm::test
