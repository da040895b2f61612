#include "core/run_blocking.h"
#include "data/settings.h"
#include "temp_app_dirs.h"
#include "ui/terminal_scheme_names.h"

#include <gtest/gtest.h>

namespace otterterm {
namespace {

TEST(SettingsStateTest, ReadRulesFallBackToDefaults) {
    struct Case {
        QMap<QString, QString> stored;
        SettingsState expected;
    };
    const SettingsState defaults;
    ASSERT_EQ(defaults.schemeName, terminalSchemeNames().front()); // the scheme table's default
    auto with = [&](auto change) {
        SettingsState s = defaults;
        change(s);
        return s;
    };
    const Case cases[] = {
        {{}, defaults},
        {{{"themeMode", "light"}}, with([](SettingsState& s) { s.themeMode = ThemeMode::light; })},
        {{{"themeMode", "Light"}}, defaults},
        {{{"terminalScheme", "Nord"}}, with([](SettingsState& s) { s.schemeName = "Nord"; })},
        {{{"terminalScheme", "nord"}}, defaults},
        {{{"crashReports", "true"}}, with([](SettingsState& s) { s.crashReportsEnabled = true; })},
        {{{"crashReports", "TRUE"}}, defaults},
        {{{"sidebarOpen", "false"}}, with([](SettingsState& s) { s.sidebarOpen = false; })},
        {{{"sidebarOpen", "no"}}, defaults},
        {{{"autoInstallImageHelper", "true"}, {"someOtherKey", "x"}},
         with([](SettingsState& s) { s.autoInstallImageHelper = true; })},
        {{{"confirmMultiLinePaste", "false"}},
         with([](SettingsState& s) { s.confirmMultiLinePaste = false; })},
        {{{"confirmMultiLinePaste", "0"}}, defaults},
        {{{"terminalFontSize", "16"}}, with([](SettingsState& s) { s.terminalFontSize = 16; })},
        {{{"terminalFontSize", "2"}}, with([](SettingsState& s) { s.terminalFontSize = 6; })},
        {{{"terminalFontSize", "500"}}, with([](SettingsState& s) { s.terminalFontSize = 48; })},
        {{{"terminalFontSize", "big"}}, defaults},
        {{{"windowGeometry", "-20,40,900,600"}, {"windowMaximized", "true"}}, with([](SettingsState& s) {
             s.windowGeometry = QRect(-20, 40, 900, 600);
             s.windowMaximized = true;
         })},
        {{{"useSshAgent", "false"}}, with([](SettingsState& s) { s.useSshAgent = false; })},
        {{{"useSshAgent", "no"}}, defaults},
        {{{"forwardSshAgent", "true"}}, with([](SettingsState& s) { s.forwardSshAgent = true; })},
        {{{"forwardSshAgent", "yes"}}, defaults},
        {{{"windowGeometry", "10,10,0,600"}}, defaults},
        {{{"windowGeometry", "10,10,900"}}, defaults},
        {{{"windowGeometry", "10,x,900,600"}}, defaults},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsState::fromMap(c.stored, terminalSchemeNames()), c.expected)
            << c.stored.keys().join(",").toStdString();
}

class SettingsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&controller, &SettingsController::changed, [this] { ++notified; });
    }

    test::TempAppDirs dirs;
    AppDatabase database{dirs.root() + "/s.sqlite"};
    SettingsRepo repo{database};
    SettingsController controller{SettingsState{}, repo};
    int notified = 0;
};

TEST_F(SettingsControllerTest, SettersNotifyAtOnceAndWriteThrough) {
    controller.setThemeMode(ThemeMode::light);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(controller.darkTheme());
    controller.setSidebarOpen(false);
    controller.setSidebarOpen(true);
    controller.setScheme("Dracula");
    EXPECT_TRUE(controller.sidebarOpen());
    controller.setTerminalFontSize(100);
    EXPECT_EQ(controller.terminalFontSize(), 48);
    controller.setUseSshAgent(false);
    controller.setForwardSshAgent(true);
    EXPECT_FALSE(controller.useSshAgent());
    EXPECT_TRUE(controller.forwardSshAgent());

    QMap<QString, QString> stored;
    ASSERT_TRUE(test::waitUntil([&] {
        stored = runBlocking(repo.loadAll());
        return stored.size() == 6;
    }));
    EXPECT_EQ(stored.value("useSshAgent"), "false");
    EXPECT_EQ(stored.value("forwardSshAgent"), "true");
    EXPECT_EQ(stored.value("themeMode"), "light");
    EXPECT_EQ(stored.value("sidebarOpen"), "true");
    EXPECT_EQ(stored.value("terminalScheme"), "Dracula");
    EXPECT_EQ(stored.value("terminalFontSize"), "48");
    controller.setThemeMode(ThemeMode::dark);
    EXPECT_TRUE(test::waitUntil([&] { return runBlocking(repo.loadAll()).value("themeMode") == "dark"; }));
}

TEST_F(SettingsControllerTest, WindowGeometryStoresOnlyWhatChanged) {
    controller.setWindowGeometry(QRect(5, 6, 800, 500), false);
    controller.setWindowGeometry(QRect(5, 6, 800, 500), false);
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(test::waitUntil([&] { return runBlocking(repo.loadAll()).size() == 1; }));
    EXPECT_EQ(runBlocking(repo.loadAll()).value("windowGeometry"), "5,6,800,500");

    controller.setWindowGeometry(QRect(5, 6, 800, 500), true);
    EXPECT_TRUE(controller.windowMaximized());
    ASSERT_TRUE(test::waitUntil([&] { return runBlocking(repo.loadAll()).size() == 2; }));
    const SettingsState reloaded = SettingsState::fromMap(runBlocking(repo.loadAll()), terminalSchemeNames());
    EXPECT_EQ(reloaded.windowGeometry, QRect(5, 6, 800, 500));
    EXPECT_TRUE(reloaded.windowMaximized);
}

} // namespace
} // namespace otterterm
