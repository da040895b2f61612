/*
 * Drives the settings page. Each invokable action starts a coroutine through runDetached and tags
 * it with a ScreenGuard for the page it came from. Each coroutine checks that guard after its
 * awaits before it changes state or shows a message. The lock flows use the one SecretPrompt to
 * ask for PINs in turn, then call AppLock, and end by reading the lock state again so the switches
 * follow what was stored rather than what was asked. The backup flows ask for a passphrase, set
 * busy around the BackupService call, and turn any exception into a message that BackupService
 * chooses.
 */
#include "features/settings/settings_screen.h"

#include "core/app_lock.h"
#include "core/images/image_helper.h"
#include "data/backup_service.h"
#include "platform/file_dialogs.h"

namespace otterterm {

namespace {

// Minimum PIN length in characters: "123" is rejected and "1234" passes. The prompt's numeric flag
// does not limit which characters can be typed, so length is the only check.
constexpr qsizetype minPinLength = 4;

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

SettingsScreen::SettingsScreen(SettingsServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {}

// Every message goes through here, so a flow whose page has closed drops its message instead of
// showing it.
void SettingsScreen::show(const ScreenGuard& screen, const QString& text) {
    if (screen.shown())
        m_services.showMessage(text);
}

// Emits only on a real change, so a second setBusy(false) from a catch path adds no extra
// notification.
void SettingsScreen::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit changed();
}

// Clearing the optional makes lockKnown false until the detached refresh fills in new values.
// Biometrics read as off in the meantime.
void SettingsScreen::pageOpened(QObject* page) {
    m_lockEnabled.reset();
    m_biometricsAvailable = false;
    m_biometricEnabled = false;
    emit changed();
    runDetached(refreshLockState(ScreenGuard(page)), "lock state refresh");
}

void SettingsScreen::lockSwitched(QObject* page, bool on) {
    runDetached(on ? enableLock(ScreenGuard(page)) : disableLock(ScreenGuard(page)), "lock switch");
}

void SettingsScreen::changePin(QObject* page) {
    runDetached(enableLock(ScreenGuard(page)), "PIN change");
}

void SettingsScreen::biometricSwitched(QObject* page, bool on) {
    runDetached(setBiometric(ScreenGuard(page), on), "biometric switch");
}

void SettingsScreen::copyImageHelper(QObject* page) {
    m_services.copyToClipboard(imageHelperMultiLine());
    show(ScreenGuard(page), QStringLiteral("Helper copied — paste it into a remote shell"));
}

void SettingsScreen::exportBackup(QObject* page) {
    runDetached(runExport(ScreenGuard(page)), "backup export");
}

void SettingsScreen::importBackup(QObject* page) {
    runDetached(runImport(ScreenGuard(page)), "backup import");
}

// Reads all three values first and stores them together under one changed signal. If the page
// closed during the reads, nothing is stored.
QCoro::Task<> SettingsScreen::refreshLockState(ScreenGuard screen) {
    const bool enabled = co_await m_services.lock.enabled();
    const bool available = co_await m_services.lock.biometricsAvailable();
    const bool biometric = co_await m_services.lock.biometricEnabled();
    if (!screen.shown())
        co_return;
    m_lockEnabled = enabled;
    m_biometricsAvailable = available;
    m_biometricEnabled = biometric;
    emit changed();
}

// Serves both first enabling and changing the PIN. Cancelling the first prompt ends silently. A
// cancelled confirmation gives none, which compares unequal to the PIN and so ends with the
// mismatch message.
QCoro::Task<> SettingsScreen::enableLock(ScreenGuard screen) {
    const auto pin = co_await m_prompt.ask(QStringLiteral("Choose a PIN (4+ digits)"), true);
    if (!pin || !screen.shown())
        co_return;
    if (pin->size() < minPinLength) {
        show(screen, QStringLiteral("PIN too short"));
        co_return;
    }
    const auto confirmed = co_await m_prompt.ask(QStringLiteral("Confirm PIN"), true);
    if (!screen.shown())
        co_return;
    if (confirmed != pin) {
        show(screen, QStringLiteral("PINs did not match"));
        co_return;
    }
    try {
        co_await m_services.lock.setPin(*pin);
    } catch (const std::exception& error) {
        show(screen, QStringLiteral("Failed to save PIN: ") + errorText(error));
    }
    // Runs whether or not setPin threw, so the page shows the stored state either way.
    co_await refreshLockState(screen);
}

QCoro::Task<> SettingsScreen::disableLock(ScreenGuard screen) {
    const auto pin = co_await m_prompt.ask(QStringLiteral("Enter current PIN to disable"), true);
    if (!pin || !screen.shown())
        co_return;
    try {
        // A wrong PIN leaves the lock on. Both outcomes, and any exception, fall through to the
        // refresh.
        if (co_await m_services.lock.verify(*pin))
            co_await m_services.lock.disable();
        else
            show(screen, QStringLiteral("Wrong PIN"));
    } catch (const std::exception& error) {
        show(screen, QStringLiteral("Failed to turn the lock off: ") + errorText(error));
    }
    co_await refreshLockState(screen);
}

// There is no guard check before saving, so the setting is written even after the page closes.
// Only the failure message is dropped, by show().
QCoro::Task<> SettingsScreen::setBiometric(ScreenGuard screen, bool on) {
    try {
        co_await m_services.lock.setBiometricEnabled(on);
    } catch (const std::exception& error) {
        show(screen, QStringLiteral("Failed to save the biometric setting: ") + errorText(error));
    }
    co_await refreshLockState(screen);
}

// An empty passphrase is treated like cancelling and ends without a message. When
// passphraseProblem returns text, that text is shown before returning none.
QCoro::Task<std::optional<QString>> SettingsScreen::askPassphrase(ScreenGuard screen) {
    const auto passphrase = co_await m_prompt.ask(QStringLiteral("Backup passphrase"));
    if (!passphrase || passphrase->isEmpty() || !screen.shown())
        co_return std::nullopt;
    if (const auto problem = BackupService::passphraseProblem(*passphrase)) {
        show(screen, *problem);
        co_return std::nullopt;
    }
    co_return passphrase;
}

QCoro::Task<> SettingsScreen::runExport(ScreenGuard screen) {
    const auto passphrase = co_await askPassphrase(screen);
    if (!passphrase)
        co_return;
    // The confirmation is not checked for empty or cancelled. Either case compares unequal to the
    // accepted passphrase and is reported as a mismatch.
    const auto confirmed = co_await m_prompt.ask(QStringLiteral("Confirm passphrase"));
    if (!screen.shown())
        co_return;
    if (confirmed != passphrase) {
        show(screen, QStringLiteral("Passphrases did not match"));
        co_return;
    }
    try {
        // busy covers only the exportBackup call and is cleared before the save dialog opens.
        setBusy(true);
        const QString text = co_await m_services.backup.exportBackup(*passphrase);
        setBusy(false);
        if (!screen.shown())
            co_return;
        const auto path = co_await m_services.files.saveFile(
            QStringLiteral("Save backup"), BackupService::suggestedFileName(QDate::currentDate()));
        if (!path || !screen.shown())
            co_return;
        writeBackupFile(*path, text);
        show(screen, QStringLiteral("Backup saved to ") + *path);
    } catch (...) {
        setBusy(false);
        show(screen, BackupService::exportFailureMessage(std::current_exception()));
    }
}

QCoro::Task<> SettingsScreen::runImport(ScreenGuard screen) {
    const auto path = co_await m_services.files.openFile(QStringLiteral("Import backup"));
    if (!path || !screen.shown())
        co_return;
    const auto passphrase = co_await askPassphrase(screen);
    if (!passphrase)
        co_return;
    try {
        setBusy(true);
        // readBackupFile runs inside the try, so a read failure is also reported through
        // importFailureMessage.
        const QString summary = co_await m_services.backup.importBackup(readBackupFile(*path), *passphrase);
        setBusy(false);
        show(screen, QStringLiteral("Restored: ") + summary);
    } catch (...) {
        setBusy(false);
        show(screen, BackupService::importFailureMessage(std::current_exception()));
    }
}

} // namespace otterterm
