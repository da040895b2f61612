#pragma once

#include "features/hosts/hosts_services.h"
#include "features/settings/secret_prompt.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace otterterm {

class AppLock;
class BackupService;
class FileDialogs;

// What the settings page uses, taken from the service container by the app.
struct SettingsServices {
    AppLock& lock;
    BackupService& backup;
    FileDialogs& files;
    std::function<void(const QString&)> showMessage; // the app's short message bar
    std::function<void(const QString&)> copyToClipboard;
};

// The settings page's lock state and its actions: turning the lock on and off, changing the PIN,
// biometrics, copying the image helper, and the backup commands. Each action takes the page it
// was started from; once that page is gone the action shows nothing more.
class SettingsScreen : public QObject {
    Q_OBJECT
    // The lock state is unknown until the first refresh after the page opens.
    Q_PROPERTY(bool lockKnown READ lockKnown NOTIFY changed)
    Q_PROPERTY(bool lockEnabled READ lockEnabled NOTIFY changed)
    Q_PROPERTY(bool changePinShown READ lockEnabled NOTIFY changed)
    Q_PROPERTY(bool biometricShown READ biometricShown NOTIFY changed)
    Q_PROPERTY(bool biometricEnabled READ biometricEnabled NOTIFY changed)
    // A backup's key is being derived.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QObject* secretPrompt READ secretPromptObject CONSTANT)
public:
    explicit SettingsScreen(SettingsServices services, QObject* parent = nullptr);

    bool lockKnown() const { return m_lockEnabled.has_value(); }
    bool lockEnabled() const { return m_lockEnabled.value_or(false); }
    bool biometricShown() const { return lockEnabled() && m_biometricsAvailable; }
    bool biometricEnabled() const { return m_biometricEnabled; }
    bool busy() const { return m_busy; }
    SecretPrompt& secretPrompt() { return m_prompt; }

    // The page opened: forget the old lock state and read it again.
    Q_INVOKABLE void pageOpened(QObject* page);
    // The lock switch was turned on or off.
    Q_INVOKABLE void lockSwitched(QObject* page, bool on);
    Q_INVOKABLE void changePin(QObject* page);
    Q_INVOKABLE void biometricSwitched(QObject* page, bool on);
    Q_INVOKABLE void copyImageHelper(QObject* page);
    Q_INVOKABLE void exportBackup(QObject* page);
    Q_INVOKABLE void importBackup(QObject* page);

    QCoro::Task<> refreshLockState(ScreenGuard screen);
    QCoro::Task<> enableLock(ScreenGuard screen);
    QCoro::Task<> disableLock(ScreenGuard screen);
    QCoro::Task<> setBiometric(ScreenGuard screen, bool on);
    QCoro::Task<> runExport(ScreenGuard screen);
    QCoro::Task<> runImport(ScreenGuard screen);

signals:
    void changed();

private:
    QObject* secretPromptObject() { return &m_prompt; }
    void show(const ScreenGuard& screen, const QString& text);
    void setBusy(bool busy);
    // Asks for a backup passphrase; none (after any message) when the command should end.
    QCoro::Task<std::optional<QString>> askPassphrase(ScreenGuard screen);

    SettingsServices m_services;
    SecretPrompt m_prompt;
    std::optional<bool> m_lockEnabled;
    bool m_biometricsAvailable = false;
    bool m_biometricEnabled = false;
    bool m_busy = false;
};

} // namespace otterterm
