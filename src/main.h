#pragma once

#include "data/db/app_database.h"
#include "data/settings.h"
#include "platform/platform_services.h"

#include <QUrl>
#include <memory>

namespace otterterm {

struct StartupValues {
    std::unique_ptr<AppDatabase> database;
    SettingsState settings;
};

// Opens (creating or upgrading) the database and loads the settings; the first query opens the
// file. Throws otterterm::Error naming the file when it cannot be opened or upgraded.
StartupValues openStorage(const QString& databaseFile);

// Crash reporting is decided here only, so a changed setting takes effect at the next launch.
void startCrashReportingIfAllowed(const SettingsState& settings);

// The root screen in the app's compiled-in QML module.
inline const QUrl rootScreenUrl{QStringLiteral("qrc:/OtterTerm/Main.qml")};

// Makes the app's screens draw in its Qt Quick Controls style; call before the first QML file is loaded.
void useAppStyle();

// The app's entry: runs the start-up sequence and the event loop; returns the exit code.
int runApp(int argc, char** argv, PlatformServices platform);

} // namespace otterterm
