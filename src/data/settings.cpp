#include "data/settings.h"

#include <QCoroTask>
#include <algorithm>

namespace otterterm {

namespace {

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QCoro::Task<> writeSetting(SettingsRepo& repo, QString key, QString value) {
    try {
        co_await repo.set(key, value);
    } catch (const std::exception& error) {
        qWarning("[settings] could not store %s: %s", qPrintable(key), error.what());
    }
}

// "x,y,width,height"; anything else (or an empty size) reads as no geometry.
QRect rectFromText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return {};
    }
    const QRect rect(numbers[0], numbers[1], numbers[2], numbers[3]);
    return rect.width() > 0 && rect.height() > 0 ? rect : QRect();
}

QString rectText(const QRect& rect) {
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

SettingsState SettingsState::fromMap(const QMap<QString, QString>& values, const QStringList& schemeNames) {
    SettingsState state;
    state.themeMode =
        values.value(SettingKeys::themeMode) == QLatin1String("light") ? ThemeMode::light : ThemeMode::dark;
    const QString scheme = values.value(SettingKeys::terminalScheme);
    if (schemeNames.contains(scheme))
        state.schemeName = scheme;
    state.crashReportsEnabled = values.value(SettingKeys::crashReports) == QLatin1String("true");
    state.sidebarOpen = values.value(SettingKeys::sidebarOpen) != QLatin1String("false");
    state.autoInstallImageHelper = values.value(SettingKeys::autoInstallImageHelper) == QLatin1String("true");
    state.confirmMultiLinePaste = values.value(SettingKeys::confirmMultiLinePaste) != QLatin1String("false");
    bool isNumber = false;
    const int fontSize = values.value(SettingKeys::terminalFontSize).toInt(&isNumber);
    if (isNumber)
        state.terminalFontSize = std::clamp(fontSize, kMinTerminalFontSize, kMaxTerminalFontSize);
    state.windowGeometry = rectFromText(values.value(SettingKeys::windowGeometry));
    state.windowMaximized = values.value(SettingKeys::windowMaximized) == QLatin1String("true");
    state.useSshAgent = values.value(SettingKeys::useSshAgent) != QLatin1String("false");
    state.forwardSshAgent = values.value(SettingKeys::forwardSshAgent) == QLatin1String("true");
    return state;
}

SettingsController::SettingsController(SettingsState initial, SettingsRepo& repo, QObject* parent)
    : QObject(parent)
    , m_state(std::move(initial))
    , m_repo(repo) {}

void SettingsController::apply(SettingsState next, const QString& key, const QString& value) {
    m_state = std::move(next);
    emit changed();
    writeSetting(m_repo, key, value);
}

void SettingsController::applyFlag(bool SettingsState::*field, const QString& key, bool value) {
    SettingsState next = m_state;
    next.*field = value;
    apply(next, key, boolText(value));
}

void SettingsController::setThemeMode(ThemeMode mode) {
    SettingsState next = m_state;
    next.themeMode = mode;
    apply(next, SettingKeys::themeMode,
          mode == ThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark"));
}

void SettingsController::setScheme(const QString& name) {
    SettingsState next = m_state;
    next.schemeName = name;
    apply(next, SettingKeys::terminalScheme, name);
}

void SettingsController::setCrashReports(bool enabled) {
    applyFlag(&SettingsState::crashReportsEnabled, SettingKeys::crashReports, enabled);
}

void SettingsController::setSidebarOpen(bool open) {
    applyFlag(&SettingsState::sidebarOpen, SettingKeys::sidebarOpen, open);
}

void SettingsController::setAutoInstallImageHelper(bool enabled) {
    applyFlag(&SettingsState::autoInstallImageHelper, SettingKeys::autoInstallImageHelper, enabled);
}

void SettingsController::setConfirmMultiLinePaste(bool enabled) {
    applyFlag(&SettingsState::confirmMultiLinePaste, SettingKeys::confirmMultiLinePaste, enabled);
}

void SettingsController::setUseSshAgent(bool enabled) {
    applyFlag(&SettingsState::useSshAgent, SettingKeys::useSshAgent, enabled);
}

void SettingsController::setForwardSshAgent(bool enabled) {
    applyFlag(&SettingsState::forwardSshAgent, SettingKeys::forwardSshAgent, enabled);
}

void SettingsController::setTerminalFontSize(int size) {
    size = std::clamp(size, SettingsState::kMinTerminalFontSize, SettingsState::kMaxTerminalFontSize);
    if (size == m_state.terminalFontSize)
        return;
    SettingsState next = m_state;
    next.terminalFontSize = size;
    apply(next, SettingKeys::terminalFontSize, QString::number(size));
}

void SettingsController::setWindowGeometry(QRect geometry, bool maximized) {
    const SettingsState before = m_state;
    m_state.windowGeometry = geometry;
    m_state.windowMaximized = maximized;
    if (m_state == before)
        return;
    emit changed();
    if (geometry != before.windowGeometry)
        writeSetting(m_repo, SettingKeys::windowGeometry, rectText(geometry));
    if (maximized != before.windowMaximized)
        writeSetting(m_repo, SettingKeys::windowMaximized, boolText(maximized));
}

} // namespace otterterm
