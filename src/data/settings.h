#pragma once

#include "data/repos/settings_repo.h"

#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

namespace otterterm {

enum class ThemeMode { light, dark };

// The typed, immutable settings value. Loading never fails: every field has its fallback.
struct SettingsState {
    ThemeMode themeMode = ThemeMode::dark;
    QString schemeName = QStringLiteral("Default Dark");
    bool crashReportsEnabled = false;
    bool sidebarOpen = true;
    bool autoInstallImageHelper = false;
    // Ask before pasting text with line breaks into a program that does not bracket pastes.
    bool confirmMultiLinePaste = true;
    int terminalFontSize = kDefaultTerminalFontSize;
    // Keys of the running ssh-agent first at login; the agent forwarded to the servers' shells.
    bool useSshAgent = true;
    bool forwardSshAgent = false;

    static constexpr int kDefaultTerminalFontSize = 13;
    static constexpr int kMinTerminalFontSize = 6;
    static constexpr int kMaxTerminalFontSize = 48;
    // The main window's last size and place while not maximised (null before the first save).
    QRect windowGeometry;
    bool windowMaximized = false;

    // schemeNames: the terminal schemes there are; a stored name not among them loads as the default.
    static SettingsState fromMap(const QMap<QString, QString>& values, const QStringList& schemeNames);
    bool operator==(const SettingsState&) const = default;
};

namespace SettingKeys {
inline const QString themeMode = QStringLiteral("themeMode");
inline const QString terminalScheme = QStringLiteral("terminalScheme");
inline const QString crashReports = QStringLiteral("crashReports");
inline const QString sidebarOpen = QStringLiteral("sidebarOpen");
inline const QString autoInstallImageHelper = QStringLiteral("autoInstallImageHelper");
inline const QString confirmMultiLinePaste = QStringLiteral("confirmMultiLinePaste");
inline const QString terminalFontSize = QStringLiteral("terminalFontSize");
inline const QString windowGeometry = QStringLiteral("windowGeometry");
inline const QString windowMaximized = QStringLiteral("windowMaximized");
inline const QString useSshAgent = QStringLiteral("useSshAgent");
inline const QString forwardSshAgent = QStringLiteral("forwardSshAgent");
} // namespace SettingKeys

// Holds the current settings; every setter notifies at once, then writes through to the table
// without waiting (a failed write is only logged; the in-memory value stays changed).
class SettingsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY changed)
    Q_PROPERTY(QString schemeName READ schemeName NOTIFY changed)
    Q_PROPERTY(bool crashReportsEnabled READ crashReportsEnabled NOTIFY changed)
    Q_PROPERTY(bool sidebarOpen READ sidebarOpen NOTIFY changed)
    Q_PROPERTY(bool autoInstallImageHelper READ autoInstallImageHelper NOTIFY changed)
    Q_PROPERTY(bool confirmMultiLinePaste READ confirmMultiLinePaste NOTIFY changed)
    Q_PROPERTY(int terminalFontSize READ terminalFontSize NOTIFY changed)
    Q_PROPERTY(QRect windowGeometry READ windowGeometry NOTIFY changed)
    Q_PROPERTY(bool windowMaximized READ windowMaximized NOTIFY changed)
    Q_PROPERTY(bool useSshAgent READ useSshAgent NOTIFY changed)
    Q_PROPERTY(bool forwardSshAgent READ forwardSshAgent NOTIFY changed)
public:
    SettingsController(SettingsState initial, SettingsRepo& repo, QObject* parent = nullptr);

    const SettingsState& state() const { return m_state; }
    bool darkTheme() const { return m_state.themeMode == ThemeMode::dark; }
    QString schemeName() const { return m_state.schemeName; }
    bool crashReportsEnabled() const { return m_state.crashReportsEnabled; }
    bool sidebarOpen() const { return m_state.sidebarOpen; }
    bool autoInstallImageHelper() const { return m_state.autoInstallImageHelper; }
    bool confirmMultiLinePaste() const { return m_state.confirmMultiLinePaste; }
    int terminalFontSize() const { return m_state.terminalFontSize; }
    QRect windowGeometry() const { return m_state.windowGeometry; }
    bool windowMaximized() const { return m_state.windowMaximized; }
    bool useSshAgent() const { return m_state.useSshAgent; }
    bool forwardSshAgent() const { return m_state.forwardSshAgent; }

    void setThemeMode(ThemeMode mode);
    Q_INVOKABLE void setDarkTheme(bool dark) { setThemeMode(dark ? ThemeMode::dark : ThemeMode::light); }
    Q_INVOKABLE void setScheme(const QString& name);
    Q_INVOKABLE void setCrashReports(bool enabled);
    Q_INVOKABLE void setSidebarOpen(bool open);
    Q_INVOKABLE void setAutoInstallImageHelper(bool enabled);
    Q_INVOKABLE void setConfirmMultiLinePaste(bool enabled);
    // Clamped to the sizes a terminal can be read at.
    Q_INVOKABLE void setTerminalFontSize(int size);
    Q_INVOKABLE void resetTerminalFontSize() { setTerminalFontSize(SettingsState::kDefaultTerminalFontSize); }
    // geometry: the window's normal (not maximised) place and size. Stores only what changed.
    Q_INVOKABLE void setWindowGeometry(QRect geometry, bool maximized);
    Q_INVOKABLE void setUseSshAgent(bool enabled);
    Q_INVOKABLE void setForwardSshAgent(bool enabled);

signals:
    void changed();

private:
    void apply(SettingsState next, const QString& key, const QString& value);
    void applyFlag(bool SettingsState::*field, const QString& key, bool value);

    SettingsState m_state;
    SettingsRepo& m_repo;
};

} // namespace otterterm
