#include "connected_session_fixture.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QTest>

namespace otterterm::test {
namespace {

// The timer events the objects of the main thread receive while it lives, by receiver class.
class TimerEventLog : public QObject {
public:
    TimerEventLog() { QCoreApplication::instance()->installEventFilter(this); }
    QStringList receivers;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            receivers << QString::fromLatin1(receiver->metaObject()->className());
        return false;
    }
};

using IdleAppTest = SshdUiTest;

// A tab opened through the quick connect dialog, idle at its prompt, wakes nothing: no field of the
// closed dialog blinks its cursor unseen, nothing animates, nothing is drawn.
TEST_F(IdleAppTest, ATabOpenedByQuickConnectRunsNoTimer) {
    click(item("quickConnect"));
    ASSERT_TRUE(waitFor([&] { return item("quickHostInput") != nullptr; }));
    typeInto("quickHostInput", QString::fromStdString(server.host()));
    typeInto("quickPortInput", QString::number(server.port()));
    typeInto("quickUsernameInput", QString::fromStdString(server.user()));
    typeInto("quickPasswordInput", QString::fromStdString(server.password()));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }, 20000));
    click(item("hostKeyAccept"));
    const QList<SshSession*>& sessions = providers->sessionManagerProvider().sessions();
    ASSERT_TRUE(
        waitFor([&] { return !sessions.isEmpty() && sessions.first()->bufferText().contains("~$"); }, 20000))
        << (sessions.isEmpty() ? std::string() : sessions.first()->bufferText().toStdString());
    // What the connection set going (the last frames, the dialogs closing) ends first.
    QTest::qWait(1500);

    TimerEventLog log;
    // Three phases of a blinking cursor.
    QTest::qWait(1500);
    EXPECT_TRUE(log.receivers.isEmpty()) << log.receivers.join(' ').toStdString();
    EXPECT_TRUE(item("terminal") && item("terminal")->hasActiveFocus());
}

// The cursor of the field with the keyboard focus still blinks.
TEST_F(IdleAppTest, TheFocusedFieldsCursorBlinks) {
    click(item("quickConnect"));
    ASSERT_TRUE(waitFor([&] { return item("quickHostInput") && item("quickHostInput")->hasActiveFocus(); }));
    QQuickItem* cursor = nullptr;
    for (QQuickItem* child : item("quickHostInput")->childItems())
        if (QString::fromLatin1(child->metaObject()->className()).startsWith("TextCursor"))
            cursor = child;
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isVisible());
    QSet<double> opacities;
    QDeadlineTimer phases(1500);
    while (!phases.hasExpired()) {
        opacities << cursor->opacity();
        QTest::qWait(50);
    }
    EXPECT_EQ(opacities, QSet<double>({0.0, 1.0}));
}

} // namespace
} // namespace otterterm::test
