/*
 * Starts the application. It creates the Qt application, opens the database and loads the saved
 * settings, and reports a failure on stderr and in a dialog. Only after that does it start crash
 * reporting, if the settings allow it, build the providers and register the UI with QML. Last, it
 * loads the root QML screen and runs the event loop.
 */
#include "main.h"

#include "app/app_ui.h"
#include "app/providers.h"
#include "core/run_blocking.h"
#include "platform/app_paths.h"
#include "platform/crash_reporter.h"
#include "ui/terminal_scheme_names.h"

#include <QApplication>
#include <QCoroFuture>
#include <QCoroTask>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml>
#include <cstdio>

namespace otterterm {

namespace {

// Reads every stored setting through the repository and builds the settings state from that map,
// given the terminal scheme names.
QCoro::Task<SettingsState> loadSettings(AppDatabase& database) {
    SettingsRepo repo(database);
    co_return SettingsState::fromMap(co_await repo.loadAll(), terminalSchemeNames());
}

void reportStartupFailure(const QString& text) {
    std::fprintf(stderr, "OtterTerm cannot start: %s\n", qPrintable(text));
    const QString platform = QGuiApplication::platformName();
    // The offscreen and minimal platforms show no windows, so the dialog is skipped there and the
    // stderr line is the only report.
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QStringLiteral("OtterTerm"),
                              QStringLiteral("OtterTerm cannot start.\n\n%1").arg(text));
}

} // namespace

StartupValues openStorage(const QString& databaseFile) {
    StartupValues values;
    values.database = std::make_unique<AppDatabase>(databaseFile, AppPaths::tempDirectory());
    // runBlocking waits here, so the settings are loaded before the event loop starts; an
    // exception from the database constructor reaches the catch in runApp.
    values.settings = runBlocking(loadSettings(*values.database));
    return values;
}

void startCrashReportingIfAllowed(const SettingsState& settings) {
    // With crash reports off, no handler is installed and pending reports stay unsent.
    if (!settings.crashReportsEnabled)
        return;
    CrashReporter::install(AppPaths::crashReportDirectory());
    CrashReporter::sendPending(AppPaths::crashReportDirectory(), QStringLiteral(OTTERTERM_CRASH_ENDPOINT));
}

void useAppStyle() {
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

int runApp(int argc, char** argv, PlatformServices platform) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OtterTerm"));
    QApplication::setApplicationVersion(QStringLiteral(OTTERTERM_VERSION));
    // Docks and task switchers find the installed desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.otterterm.OtterTerm"));
    QApplication::setQuitOnLastWindowClosed(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    StartupValues storage;
    try {
        storage = openStorage(AppPaths::databaseFile());
    } catch (const std::exception& error) {
        reportStartupFailure(QString::fromUtf8(error.what()));
        return 1;
    }
    startCrashReportingIfAllowed(storage.settings);

    // storage keeps ownership of the database and providers gets a raw pointer; storage is
    // declared earlier, so it outlives providers and ui.
    Providers providers(std::move(platform), storage.database.get(), storage.settings);
    AppUi ui(providers);
    ui.registerWithQml();
    // The installed hicolor icon; the desktop's own entry names the same one.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.otterterm.OtterTerm")));

    useAppStyle();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/")); // the app's own QML module is compiled in
    // Queued so that exit(1) arrives once app.exec() runs the loop; a failed root screen then
    // makes runApp return 1.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(rootScreenUrl);
    return app.exec();
}

} // namespace otterterm
