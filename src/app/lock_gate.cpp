#include "app/lock_gate.h"

#include "core/app_lock.h"

#include <QPointer>

namespace otterterm {

namespace {

template <class T> QCoro::Task<> logFailure(QCoro::Task<T> task, const char* what) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        qWarning("[lock] %s failed: %s", what, error.what());
    }
}

} // namespace

LockScreen::LockScreen(AppLock& lock, QObject* parent)
    : QObject(parent)
    , m_lock(lock) {}

void LockScreen::start() {
    ++m_showing;
    m_error.clear();
    m_busy = false;
    m_offerBiometrics = false;
    ++m_clearCount;
    emit changed();
    tryBiometrics();
}

void LockScreen::submit(const QString& pin) {
    if (m_busy)
        return;
    logFailure(verifyPin(pin), "PIN check");
}

void LockScreen::tryBiometrics() {
    logFailure(runBiometrics(), "biometric unlock");
}

QCoro::Task<> LockScreen::verifyPin(QString pin) {
    const int showing = m_showing;
    m_busy = true;
    emit changed();
    bool match = false;
    try {
        match = co_await m_lock.verify(pin);
    } catch (...) {
        if (showing == m_showing) {
            m_busy = false;
            emit changed();
        }
        throw;
    }
    if (showing != m_showing)
        co_return;
    if (match) {
        emit unlocked();
        co_return;
    }
    m_busy = false;
    m_error = QStringLiteral("Wrong PIN");
    ++m_clearCount;
    emit changed();
}

QCoro::Task<> LockScreen::runBiometrics() {
    const int showing = m_showing;
    const bool switchedOn = co_await m_lock.biometricEnabled();
    if (!switchedOn)
        co_return;
    const bool available = co_await m_lock.biometricsAvailable();
    if (!available || showing != m_showing)
        co_return;
    m_offerBiometrics = true;
    emit changed();
    const bool authenticated = co_await m_lock.authenticateBiometric();
    if (authenticated && showing == m_showing)
        emit unlocked();
}

LockGate::LockGate(AppLock& lock, QObject* parent)
    : QObject(parent)
    , m_lock(lock)
    , m_screen(lock) {
    connect(&m_screen, &LockScreen::unlocked, this, [this] { setLocked(false); });
    checkEnabled();
}

bool LockGate::isPaused(QWindow::Visibility visibility, Qt::ApplicationState state) {
    return visibility == QWindow::Minimized || state == Qt::ApplicationHidden ||
           state == Qt::ApplicationSuspended;
}

QCoro::Task<> LockGate::checkEnabled() {
    QPointer<LockGate> self(this);
    bool locked = false;
    try {
        locked = co_await m_lock.enabled();
    } catch (const std::exception& error) {
        qDebug("App lock check failed, continuing unlocked: %s", error.what());
    }
    if (self)
        setLocked(locked);
}

void LockGate::lifecycleChanged(int windowVisibility, int applicationState) {
    if (known() && !locked() &&
        isPaused(static_cast<QWindow::Visibility>(windowVisibility),
                 static_cast<Qt::ApplicationState>(applicationState)))
        logFailure(lockIfEnabled(), "lock check");
}

QCoro::Task<> LockGate::lockIfEnabled() {
    QPointer<LockGate> self(this);
    const bool enabled = co_await m_lock.enabled();
    if (self && enabled)
        setLocked(true);
}

void LockGate::setLocked(bool locked) {
    if (m_locked == locked)
        return;
    m_locked = locked;
    if (locked)
        m_screen.start();
    emit changed();
}

} // namespace otterterm
