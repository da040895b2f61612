#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QWindow>
#include <optional>

namespace otterterm {

class AppLock;

// The lock screen: the PIN field's error, a busy flag while a PIN is checked, and whether
// biometrics are offered. start() begins a fresh showing; unlocked() is emitted on success.
class LockScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool offerBiometrics READ offerBiometrics NOTIFY changed)
    // Bumped whenever the PIN field is to be emptied.
    Q_PROPERTY(int clearCount READ clearCount NOTIFY changed)
public:
    explicit LockScreen(AppLock& lock, QObject* parent = nullptr);

    const QString& error() const { return m_error; }
    bool busy() const { return m_busy; }
    bool offerBiometrics() const { return m_offerBiometrics; }
    int clearCount() const { return m_clearCount; }

    // A new showing: no error, not busy, biometrics tried at once when switched on and available.
    void start();
    Q_INVOKABLE void submit(const QString& pin);
    Q_INVOKABLE void tryBiometrics();

    QCoro::Task<> verifyPin(QString pin);
    QCoro::Task<> runBiometrics();

signals:
    void changed();
    void unlocked();

private:
    AppLock& m_lock;
    QString m_error;
    bool m_busy = false;
    bool m_offerBiometrics = false;
    int m_clearCount = 0;
    // Answers that arrive for an earlier showing are dropped.
    int m_showing = 0;
};

// The root of the window's content: a progress indicator until the lock state is known, then the
// lock screen while locked and the home window otherwise. It locks again when the app is put away.
class LockGate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    Q_PROPERTY(QObject* lockScreen READ lockScreenObject CONSTANT)
public:
    explicit LockGate(AppLock& lock, QObject* parent = nullptr);

    bool known() const { return m_locked.has_value(); }
    bool locked() const { return m_locked.value_or(false); }
    LockScreen& lockScreen() { return m_screen; }

    // Whether the app counts as put away: its window minimised, or the app hidden or suspended.
    static bool isPaused(QWindow::Visibility visibility, Qt::ApplicationState state);

    // Reads whether the lock is on; a failing store leaves the app unlocked.
    QCoro::Task<> checkEnabled();
    // The window or the app changed state; locks when the app is put away with the lock on.
    Q_INVOKABLE void lifecycleChanged(int windowVisibility, int applicationState);
    QCoro::Task<> lockIfEnabled();

signals:
    void changed();

private:
    QObject* lockScreenObject() { return &m_screen; }
    void setLocked(bool locked);

    AppLock& m_lock;
    LockScreen m_screen;
    std::optional<bool> m_locked;
};

} // namespace otterterm
