#include "connected_session_fixture.h"
#include "loopback.h"

#include <QTest>
#include <sys/socket.h>

namespace otterterm::test {
namespace {

// The port-forwards sheet and dialog of a session on a real sshd.
class ForwardsUiTest : public ConnectedSessionTest {
protected:
    void openSheet() {
        ASSERT_TRUE(waitFor([&] { return item("portForwards") && item("portForwards")->isEnabled(); }));
        click(item("portForwards"));
        ASSERT_TRUE(waitFor([&] { return item("forwardsAdd") != nullptr; }));
    }
    void openDialog() {
        ASSERT_TRUE(clickWhenInWindow("forwardsAdd"));
        ASSERT_TRUE(waitFor([&] { return item("forwardStart") != nullptr; }));
    }
    // The first bytes that come through a connection to 127.0.0.1:port, waiting at most 10 s.
    static std::string firstBytes(int port) {
        const int fd = connectTo(port);
        if (fd < 0)
            return {};
        timeval timeout{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        ::close(fd);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
};

TEST_F(ForwardsUiTest, AddsAForwardAfterItsFieldsAreFixedAndStopsIt) {
    openSheet();
    EXPECT_EQ(text("forwardsEmpty"), "No active forwards");
    EXPECT_EQ(text("forwardsSessionTitle"), session->title());

    openDialog();
    EXPECT_EQ(text("forwardDialogTitle"), "New port forward");
    EXPECT_TRUE(item("forwardListenPortInput")->hasActiveFocus());
    EXPECT_EQ(text("forwardTargetHostInput"), "localhost");

    typeInto("forwardListenPortInput", "0");
    typeInto("forwardTargetHostInput", "  ");
    typeInto("forwardTargetPortInput", "65536");
    click(item("forwardStart"));
    EXPECT_EQ(text("forwardListenPortError"), "1–65535");
    EXPECT_EQ(text("forwardTargetHostError"), "Required");
    EXPECT_EQ(text("forwardTargetPortError"), "1–65535");
    ASSERT_NE(item("forwardStart"), nullptr); // still open

    // SOCKS hides the target; back on Local, what was typed is still there.
    click(item("forwardKind_SOCKS"));
    EXPECT_EQ(text("forwardExplanation"), "SOCKS5 proxy on a local port, tunneled via the server");
    EXPECT_EQ(item("forwardTargetHostInput"), nullptr);
    click(item("forwardKind_Local"));
    EXPECT_EQ(text("forwardTargetPortInput"), "65536");

    // A local forward to the sshd itself: its banner comes through.
    const int port = freePort();
    typeInto("forwardListenPortInput", QString::number(port));
    typeInto("forwardTargetHostInput", "127.0.0.1");
    typeInto("forwardTargetPortInput", QString::number(server.port()));
    click(item("forwardStart"));
    const QString described = "L " + QString::number(port) + " → 127.0.0.1:" + QString::number(server.port());
    ASSERT_TRUE(waitFor([&] { return text("forwardText_0") == described; }));
    EXPECT_EQ(item("forwardStart"), nullptr);
    EXPECT_EQ(item("forwardsEmpty"), nullptr);
    EXPECT_EQ(firstBytes(port).rfind("SSH-2.0-", 0), 0u);

    click(item("forwardStop_0"));
    ASSERT_TRUE(waitFor([&] { return item("forwardsEmpty") != nullptr; }));
    EXPECT_EQ(item("forwardText_0"), nullptr);
    EXPECT_TRUE(waitFor([&] {
        const int fd = connectTo(port);
        if (fd >= 0)
            ::close(fd);
        return fd < 0;
    }));

    // Closing the tab takes its sheet with it.
    providers->sessionManagerProvider().close(session);
    EXPECT_TRUE(waitFor([&] { return item("forwardsAdd") == nullptr; }));
}

TEST_F(ForwardsUiTest, ARefusedRemoteForwardSaysWhyAndIsNotListed) {
    openSheet();
    openDialog();
    click(item("forwardKind_Remote"));
    typeInto("forwardListenPortInput", "1");
    typeInto("forwardTargetPortInput", "22");
    click(item("forwardStart"));
    ASSERT_TRUE(waitFor([&] { return text("messageText").startsWith("Failed to start forward: "); }));
    EXPECT_EQ(text("messageText"),
              "Failed to start forward: Exception: Server refused remote forward on port 1");
    EXPECT_NE(item("forwardsEmpty"), nullptr);
}

} // namespace
} // namespace otterterm::test
