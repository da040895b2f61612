#include "ui/theme_controller.h"

#include "data/settings.h"
#include "ui/terminal_scheme_names.h"
#include "ui/themes/terminal_schemes.h"

#include <QVariantMap>

namespace otterterm {

ThemeController::ThemeController(SettingsController& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings) {
    connect(&settings, &SettingsController::changed, this, &ThemeController::changed);
}

QObject* ThemeController::colors() const {
    return m_settings.darkTheme() ? const_cast<AppThemeColors*>(&m_dark)
                                  : const_cast<AppThemeColors*>(&m_light);
}

QVariantList ThemeController::terminalColorsOf(const QString& name) {
    QVariantList colors;
    for (std::uint32_t argb : terminalScheme(name.toStdString()).colors)
        colors << QVariant::fromValue(uint(argb));
    return colors;
}

QVariantList ThemeController::terminalColors() const {
    return terminalColorsOf(m_settings.schemeName());
}

QVariantList ThemeController::terminalSchemes() const {
    const QString selected = m_settings.schemeName();
    QVariantList schemes;
    for (const QString& name : terminalSchemeNames()) {
        schemes << QVariantMap{{QStringLiteral("name"), name},
                               {QStringLiteral("colors"), terminalColorsOf(name)},
                               {QStringLiteral("selected"), name == selected}};
    }
    return schemes;
}

} // namespace otterterm
