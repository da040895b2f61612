/*
 * Tests LockGate over an AppLock built on an InMemorySecretStore and FakeBiometrics. startGate
 * creates a gate and waits for known(), because locked() is only meaningful once the lock state
 * has been read. The cases cover the starting state with and without a PIN, a store that cannot be
 * read, locking driven by window and application state, PIN entry on the lock screen, and when
 * biometrics are offered.
 */
#include "app/lock_gate.h"
#include "core/app_lock.h"
#include "core/run_blocking.h"
#include "fake_biometrics.h"
#include "temp_app_dirs.h"

#include <gtest/gtest.h>

namespace otterterm {
namespace {

class LockGateTest : public ::testing::Test {
protected:
    InMemorySecretStore store;
    test::FakeBiometrics biometrics;
    // The lock is built from store and biometrics, so both are declared before it.
    AppLock lock{store, biometrics};

    std::unique_ptr<LockGate> startGate() {
        auto gate = std::make_unique<LockGate>(lock);
        // The wait is an EXPECT, so a gate that never becomes known is reported, but the gate is
        // still returned.
        EXPECT_TRUE(test::waitUntil([&] { return gate->known(); }));
        return gate;
    }
};

TEST_F(LockGateTest, OpensUnlockedWithoutAPinAndLockedWithOne) {
    EXPECT_FALSE(startGate()->locked());
    runBlocking(lock.setPin("1234"));
    EXPECT_TRUE(startGate()->locked());
}

TEST_F(LockGateTest, AStoreThatCannotBeReadOpensUnlocked) {
    // The PIN is stored before the failure is set, so a PIN exists but cannot be read, and the
    // gate still opens unlocked.
    runBlocking(lock.setPin("1234"));
    store.setFailure(QString("no secret store"));
    EXPECT_FALSE(startGate()->locked());
}

TEST_F(LockGateTest, PuttingTheAppAwayLocksOnlyWithTheLockOn) {
    struct Case {
        QWindow::Visibility visibility;
        Qt::ApplicationState state;
        bool paused;
    };
    // Paused means minimized, or the application hidden or suspended; an inactive app, full
    // screen, or Hidden visibility with an inactive app does not count.
    const Case cases[] = {
        {QWindow::Minimized, Qt::ApplicationActive, true},
        {QWindow::Windowed, Qt::ApplicationHidden, true},
        {QWindow::Maximized, Qt::ApplicationSuspended, true},
        {QWindow::Windowed, Qt::ApplicationInactive, false},
        {QWindow::FullScreen, Qt::ApplicationActive, false},
        {QWindow::Hidden, Qt::ApplicationInactive, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LockGate::isPaused(c.visibility, c.state), c.paused) << c.visibility << " " << c.state;

    // No PIN is set yet, so minimizing must not lock; the 300 ms wait is expected to time out.
    auto gate = startGate();
    gate->lifecycleChanged(QWindow::Minimized, Qt::ApplicationActive);
    QCoreApplication::processEvents();
    EXPECT_FALSE(test::waitUntil([&] { return gate->locked(); }, 300));

    runBlocking(lock.setPin("1234"));
    // With a PIN set, an inactive app still does not lock, but the minimize on the next step does.
    gate->lifecycleChanged(QWindow::Windowed, Qt::ApplicationInactive);
    EXPECT_FALSE(test::waitUntil([&] { return gate->locked(); }, 300));
    gate->lifecycleChanged(QWindow::Minimized, Qt::ApplicationActive);
    EXPECT_TRUE(test::waitUntil([&] { return gate->locked(); }));
}

TEST_F(LockGateTest, LockScreenChecksThePin) {
    runBlocking(lock.setPin("1234"));
    auto gate = startGate();
    LockScreen& screen = gate->lockScreen();
    // The clear count is read first, so the check below proves that one wrong PIN clears the field
    // exactly once.
    const int cleared = screen.clearCount();
    screen.submit("4321");
    ASSERT_TRUE(test::waitUntil([&] { return !screen.busy(); }));
    EXPECT_EQ(screen.error(), "Wrong PIN");
    EXPECT_EQ(screen.clearCount(), cleared + 1);
    EXPECT_TRUE(gate->locked());

    screen.submit("1234");
    ASSERT_TRUE(test::waitUntil([&] { return !gate->locked(); }));

    gate->lifecycleChanged(QWindow::Minimized, Qt::ApplicationActive);
    ASSERT_TRUE(test::waitUntil([&] { return gate->locked(); }));
    EXPECT_EQ(screen.error(), ""); // a fresh showing starts without the old error
}

TEST_F(LockGateTest, BiometricsAreOfferedOnlyWhenOnAndAvailable) {
    struct Case {
        bool switchedOn;
        bool supported;
        bool answer;
        bool offered;
        bool unlocks;
    };
    // Biometrics are offered only when switched on and supported; the gate unlocks only when the
    // prompt also answers true.
    const Case cases[] = {
        {false, true, true, false, false},
        {true, false, true, false, false},
        {true, true, false, true, false},
        {true, true, true, true, true},
    };
    for (const Case& c : cases) {
        // Lock, PIN and fake state are reset on each pass, because the fixture's lock and
        // biometrics are shared by every case.
        runBlocking(lock.setPin("1234"));
        runBlocking(lock.setBiometricEnabled(c.switchedOn));
        biometrics.isSupported = c.supported;
        biometrics.answer = c.answer;
        biometrics.prompts = 0;
        auto gate = std::make_unique<LockGate>(lock);
        ASSERT_TRUE(test::waitUntil([&] { return gate->known(); }));
        // The result is ignored: in the unlocking case this waits for the biometric answer to take
        // effect, and otherwise it simply waits 300 ms.
        test::waitUntil([&] { return !gate->locked(); }, 300);
        EXPECT_EQ(gate->lockScreen().offerBiometrics(), c.offered);
        // When offered, the prompt appears once as the gate starts, with no action on the lock
        // screen.
        EXPECT_EQ(biometrics.prompts, c.offered ? 1 : 0);
        EXPECT_EQ(!gate->locked(), c.unlocks);
    }
}

} // namespace
} // namespace otterterm
