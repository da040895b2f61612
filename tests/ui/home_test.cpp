#include "core/run_blocking.h"
#include "main.h"
#include "screen_fixture.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QTcpServer>
#include <QTest>

namespace otterterm::test {
namespace {

class HomeTest : public UiTest {
protected:
    SshSessionManager& sessions() { return providers->sessionManagerProvider(); }
    // A session that stays in `connecting`: the server accepts but never speaks.
    SshSession* openConnecting() {
        if (!silent.isListening())
            silent.listen(QHostAddress::LocalHost);
        return openSession(silent.serverPort());
    }

    QTcpServer silent;
};

TEST_F(HomeTest, WithoutSessionsTheTitleIsTheAppNameAndNoSessionCommandShows) {
    EXPECT_EQ(text("homeTitle"), "OtterTerm");
    for (const char* command : {"searchOutput", "snippets", "files", "portForwards", "saveOutput"})
        EXPECT_EQ(item(command), nullptr) << command;
    for (const char* command : {"quickConnect", "terminalTheme", "settings", "placeholder"})
        EXPECT_NE(item(command), nullptr) << command;
    EXPECT_EQ(text("placeholder"), "Select a host to connect");
}

TEST_F(HomeTest, NarrowWindowsNeverShowTheSidebarOrItsToggle) {
    setWindowWidth(699);
    EXPECT_EQ(item("sidebar"), nullptr);
    EXPECT_EQ(item("sidebarToggle"), nullptr);
    // The shortcut still works there; it only changes the setting.
    QTest::keyClick(window(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(providers->settingsProvider().sidebarOpen());
    QTest::keyClick(window(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(providers->settingsProvider().sidebarOpen());

    setWindowWidth(700);
    ASSERT_NE(item("sidebar"), nullptr);
    EXPECT_NEAR(item("sidebar")->width(), 280, 0.5);
    ASSERT_NE(item("sidebarToggle"), nullptr);
    EXPECT_EQ(item("sidebarToggle")->property("tip").toString(), "Hide sidebar");
    click(item("sidebarToggle"));
    EXPECT_EQ(item("sidebar"), nullptr);
    EXPECT_EQ(item("sidebarToggle")->property("tip").toString(), "Show sidebar");
    // Without the sidebar the main pane shows the host list instead of the placeholder.
    EXPECT_EQ(item("placeholder"), nullptr);
    EXPECT_NE(item("fullHostList"), nullptr);
}

TEST_F(HomeTest, SessionCommandsFollowTheShownSessionsState) {
    SshSession* connecting = openConnecting();
    ASSERT_TRUE(waitFor([&] { return item("tabSpinner") != nullptr; }));
    EXPECT_EQ(connecting->state(), SessionState::connecting);
    EXPECT_EQ(item("homeTitle"), nullptr);
    for (const char* command : {"searchOutput", "snippets", "files", "portForwards", "saveOutput"})
        ASSERT_NE(item(command), nullptr) << command;
    EXPECT_FALSE(item("files")->isEnabled());
    EXPECT_FALSE(item("portForwards")->isEnabled());
    EXPECT_TRUE(item("saveOutput")->isEnabled());

    openDisconnectedSession();
    ASSERT_TRUE(waitFor([&] { return item("tabBroken") != nullptr; }));
    EXPECT_EQ(sessions().activeIndex(), 1);
    EXPECT_FALSE(item("files")->isEnabled());

    click(item("searchOutput"));
    EXPECT_TRUE(sessions().sessions().at(1)->searchOpen());
}

TEST_F(HomeTest, TabsActivateAndCloseByIndex) {
    openConnecting();
    openConnecting();
    openConnecting();
    ASSERT_TRUE(waitFor([&] { return item("tab_2") != nullptr; }));
    EXPECT_EQ(sessions().activeIndex(), 2);
    click(item("tab_0"));
    EXPECT_EQ(sessions().activeIndex(), 0);
    EXPECT_TRUE(item("tab_0")->property("selected").toBool());

    // Back shows the host list; clicking a tab brings the sessions back.
    EXPECT_TRUE(ui->home().handleBackRequest());
    EXPECT_TRUE(ui->home().showingHostList());
    EXPECT_TRUE(item("tab_0")->property("selected").toBool());
    EXPECT_FALSE(ui->home().handleBackRequest());
    click(item("tab_1"));
    EXPECT_FALSE(ui->home().showingHostList());
    EXPECT_EQ(sessions().activeIndex(), 1);

    const QList<QQuickItem*> closes = items("tabClose", item("tab_2"));
    ASSERT_EQ(closes.size(), 1);
    click(closes.first());
    EXPECT_EQ(sessions().sessions().size(), 2);
    ASSERT_TRUE(waitFor([&] { return item("tab_2") == nullptr; }));
}

TEST_F(HomeTest, EscapeAndTheMouseBackButtonLeaveAPage) {
    for (bool mouse : {false, true}) {
        click(item("settings"));
        ASSERT_TRUE(waitFor([&] { return item("settingsPage") && !pagesBusy(); }));
        if (mouse)
            QTest::mouseClick(window(), Qt::BackButton, Qt::NoModifier, QPoint(300, 300));
        else
            QTest::keyClick(window(), Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !item("settingsPage") && !pagesBusy(); })) << mouse;
    }
    // On the home window the mouse's back button brings the host list over the sessions.
    openConnecting();
    ASSERT_TRUE(waitFor([&] { return item("tab_0") != nullptr; }));
    EXPECT_FALSE(ui->home().showingHostList());
    QTest::mouseClick(window(), Qt::BackButton, Qt::NoModifier, QPoint(600, 400));
    EXPECT_TRUE(ui->home().showingHostList());
}

TEST_F(HomeTest, AddButtonTooltipFollowsTheSelectedTab) {
    const QStringList expected = {"Add hosts", "Add identities", "Add snippets"};
    for (int tab : {1, 2, 0}) {
        click(item(QStringLiteral("sidebarTab_%1").arg(tab)));
        EXPECT_EQ(ui->home().sidebarTab(), tab);
        QQuickItem* add = item("sidebarAdd");
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(QQmlProperty::read(add, "ToolTip.text", qmlContext(add)).toString(), expected[tab]);
    }
}

class HostKeyDialogTest : public HomeTest, public ::testing::WithParamInterface<HostKeyStatus> {};

TEST_P(HostKeyDialogTest, ShowsTheRightVariantAndReturnsTheAnswer) {
    const bool changed = GetParam() == HostKeyStatus::mismatch;
    for (const bool accept : {true, false}) {
        std::optional<bool> answer;
        auto ask = [&]() -> QCoro::Task<> {
            answer = co_await ui->prompts().askHostKey(
                HostKeyPromptModel::make("example.org", 2222, "ssh-ed25519",
                                         "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", GetParam()),
                nullptr);
        };
        auto running = ask();
        ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }));
        EXPECT_EQ(text("hostKeyTitle"), changed ? "HOST KEY CHANGED!" : "Unknown host");
        EXPECT_EQ(item("hostKeyWarning") != nullptr, changed);
        if (changed) {
            EXPECT_EQ(text("hostKeyWarning"),
                      "The host key does not match the one previously accepted. This could mean a "
                      "man-in-the-middle attack.");
        }
        EXPECT_EQ(text("hostKeyAddress"), "example.org:2222");
        EXPECT_EQ(text("hostKeyDetails"), "ssh-ed25519\nSHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
        EXPECT_EQ(text("hostKeyAccept"), changed ? "Accept anyway" : "Accept");
        EXPECT_EQ(text("hostKeyReject"), "Reject");
        click(item(accept ? "hostKeyAccept" : "hostKeyReject"));
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, accept);
        ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") == nullptr; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, HostKeyDialogTest,
                         ::testing::Values(HostKeyStatus::unknown, HostKeyStatus::mismatch));

TEST_F(HomeTest, HostKeyQuestionsAskedTogetherGetOneDialogEachInTurn) {
    std::optional<bool> first;
    std::optional<bool> second;
    auto ask = [&](QString host, std::optional<bool>& answer) -> QCoro::Task<> {
        answer = co_await ui->prompts().askHostKey(
            HostKeyPromptModel::make(host, 22, "ssh-ed25519", "SHA256:" + host, HostKeyStatus::unknown),
            nullptr);
    };
    auto askingFirst = ask("first.example", first);
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }));
    auto askingSecond = ask("second.example", second);
    QTest::qWait(50);
    EXPECT_EQ(text("hostKeyAddress"), "first.example:22");

    click(item("hostKeyAccept"));
    ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
    EXPECT_TRUE(*first);
    EXPECT_FALSE(second.has_value());
    ASSERT_TRUE(waitFor(
        [&] { return item("hostKeyAccept") != nullptr && text("hostKeyAddress") != "first.example:22"; }));
    EXPECT_EQ(text("hostKeyAddress"), "second.example:22");
    EXPECT_EQ(text("hostKeyDetails"), "ssh-ed25519\nSHA256:second.example");
    click(item("hostKeyReject"));
    ASSERT_TRUE(waitFor([&] { return second.has_value(); }));
    EXPECT_FALSE(*second);
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") == nullptr; }));
}

TEST_F(HomeTest, ClosingTheWindowAnswersEveryWaitingQuestionAsCancelled) {
    std::optional<bool> hostKey;
    std::optional<std::optional<QString>> password;
    auto askHostKey = [&]() -> QCoro::Task<> {
        hostKey = co_await ui->prompts().askHostKey(
            HostKeyPromptModel::make("h.example", 22, "ssh-ed25519", "SHA256:x", HostKeyStatus::unknown),
            nullptr);
    };
    auto askPassword = [&]() -> QCoro::Task<> {
        password = co_await ui->prompts().askPassword(PasswordPromptModel::forServer(Server{}));
    };
    auto askingHostKey = askHostKey();
    auto askingPassword = askPassword();
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }));

    engine.reset();
    ui.reset();
    ASSERT_TRUE(waitFor([&] { return hostKey.has_value() && password.has_value(); }));
    EXPECT_FALSE(*hostKey);
    EXPECT_EQ(*password, std::nullopt);
}

TEST_F(HomeTest, PasswordDialogAnswersTheTextOrNone) {
    Server server;
    server.username = "alice";
    server.host = "db.example";
    for (const bool connect : {true, false}) {
        std::optional<std::optional<QString>> answer;
        auto ask = [&]() -> QCoro::Task<> {
            answer = co_await ui->prompts().askPassword(PasswordPromptModel::forServer(server));
        };
        auto running = ask();
        ASSERT_TRUE(waitFor([&] { return item("passwordField") != nullptr; }));
        EXPECT_EQ(text("passwordTitle"), "Password for alice@db.example");
        EXPECT_TRUE(item("passwordField")->hasActiveFocus());
        typeText("pw 1");
        click(item(connect ? "passwordConnect" : "passwordCancel"));
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, connect ? std::optional<QString>("pw 1") : std::nullopt);
        // The closed dialog's field, looked up past the drawn items.
        const QObject* field = window()->findChild<QObject*>("passwordField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->property("text").toString(), "");
    }
}

TEST_F(HomeTest, AConnectThatFailsBeforeTheSessionStartsIsShown) {
    ServersCompanion row;
    row.label = "gone key";
    row.host = "127.0.0.1";
    row.username = "u";
    row.identityId = std::optional<qint64>(4242); // no such identity
    const qint64 id = runBlocking(providers->serversRepoProvider().add(row));
    ui->connectToServer(id);
    ASSERT_TRUE(waitFor([&] { return item("messageText") != nullptr; }));
    EXPECT_TRUE(text("messageText").startsWith("Failed to connect: ")) << text("messageText").toStdString();
    EXPECT_TRUE(providers->sessionManagerProvider().sessions().isEmpty());
}

TEST_F(HomeTest, TheSchemeMenuRecolorsEveryOpenTerminalAtOnce) {
    openConnecting();
    openConnecting();
    ASSERT_TRUE(waitFor([&] { return items("terminal").size() == 2; }));
    click(item("terminalTheme"));
    ASSERT_TRUE(waitFor([&] { return item("scheme_Dracula") != nullptr; }));
    EXPECT_TRUE(item("scheme_Default Dark")->property("checked").toBool());
    click(item("scheme_Dracula"));
    EXPECT_EQ(providers->settingsProvider().schemeName(), "Dracula");
    for (QQuickItem* terminal : items("terminal")) {
        const QVariantList colors = terminal->property("colors").toList();
        ASSERT_EQ(colors.size(), 23);
        EXPECT_EQ(colors[3].toUInt(), 0xFF282A36u); // Dracula's background
        EXPECT_EQ(colors[2].toUInt(), 0xFFF8F8F2u); // and foreground
    }
}

TEST_F(HomeTest, TheAppDrawsWithTheMaterialColoursOfTheChosenBrightness) {
    // Values of the Material 3 scheme for the app's seed colour; the window animates between them.
    struct Case {
        bool dark;
        QRgb surface;
        QRgb onSurface;
    };
    for (const Case& c : {Case{true, 0xFF0F1416u, 0xFFDEE3E6u}, Case{false, 0xFFF5FAFDu, 0xFF171C1Fu}}) {
        providers->settingsProvider().setThemeMode(c.dark ? ThemeMode::dark : ThemeMode::light);
        EXPECT_TRUE(waitFor([&] { return window()->property("color").value<QColor>().rgba() == c.surface; }))
            << std::hex << window()->property("color").value<QColor>().rgba();
        EXPECT_TRUE(waitFor([&] {
            return item("homeTitle")->property("color").value<QColor>().rgba() == c.onSurface;
        })) << std::hex
            << item("homeTitle")->property("color").value<QColor>().rgba();
    }
}

TEST_F(HomeTest, TheGalleryPicksAScheme) {
    click(item("settings"));
    ASSERT_TRUE(waitFor([&] { return item("terminalSchemeEntry") != nullptr && !pagesBusy(); }));
    click(item("terminalSchemeEntry"));
    ASSERT_TRUE(waitFor([&] { return item("schemeCard_Nord") != nullptr && !pagesBusy(); }));
    click(item("schemeCard_Nord"));
    EXPECT_EQ(providers->settingsProvider().schemeName(), "Nord");
}

TEST_F(HomeTest, TheWindowTitleNamesTheActiveSession) {
    EXPECT_EQ(window()->title(), "OtterTerm");
    openConnecting();
    EXPECT_EQ(window()->title(), QString("nobody@127.0.0.1 \u2014 OtterTerm"));
    sessions().close(sessions().sessions().first());
    EXPECT_EQ(window()->title(), "OtterTerm");
}

TEST_F(HomeTest, ShortcutsSwitchAndCloseTabs) {
    for (int i = 0; i < 3; ++i)
        openConnecting();
    ASSERT_TRUE(waitFor([&] { return item("tab_2") != nullptr; }));
    ui->home().handleBackRequest(); // going to a tab also leaves the host list
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int expectedActive;
    };
    const Step steps[] = {
        {Qt::Key_PageDown, Qt::ControlModifier, 0}, // wraps around
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_1, Qt::AltModifier, 0},
        {Qt::Key_3, Qt::AltModifier, 2},
        {Qt::Key_9, Qt::AltModifier, 2}, // no ninth tab
    };
    for (const Step& step : steps) {
        QTest::keyClick(window(), step.key, step.modifiers);
        EXPECT_EQ(sessions().activeIndex(), step.expectedActive)
            << QKeySequence(step.key | step.modifiers).toString().toStdString();
        EXPECT_FALSE(ui->home().showingHostList());
    }
    SshSession* third = sessions().sessions().at(2);
    QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(sessions().sessions().size(), 2);
    EXPECT_FALSE(sessions().sessions().contains(third));
}

TEST_F(HomeTest, ShortcutsOpenQuickConnectAndSettingsAndTheTooltipsNameThem) {
    const auto tooltip = [&](const char* name) {
        QQuickItem* button = item(name);
        return button ? QQmlProperty::read(button, "ToolTip.text", qmlContext(button)).toString() : QString();
    };
    EXPECT_EQ(tooltip("quickConnect"), "Quick connect (Ctrl+Shift+T)");
    EXPECT_EQ(tooltip("settings"), "Settings (Ctrl+,)");
    EXPECT_EQ(tooltip("sidebarToggle"), "Hide sidebar (Ctrl+Shift+B)");

    QTest::keyClick(window(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return item("quickHostInput") != nullptr; }));
    // While a dialog is open the window's shortcuts stay off.
    QTest::keyClick(window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(item("terminalSchemeEntry"), nullptr);
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return item("quickHostInput") == nullptr; }));

    QTest::keyClick(window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return item("terminalSchemeEntry") != nullptr && !pagesBusy(); }));
}

TEST_F(HomeTest, TabsCloseWithAMiddleClickAndWorkFromTheKeyboard) {
    openConnecting();
    openConnecting();
    ASSERT_TRUE(waitFor([&] { return item("tab_1") != nullptr; }));
    QQuickItem* first = item("tab_0");
    first->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(sessions().activeIndex(), 0);
    SshSession* second = sessions().sessions().at(1);
    click(item("tab_1"), Qt::MiddleButton);
    EXPECT_EQ(sessions().sessions().size(), 1);
    EXPECT_FALSE(sessions().sessions().contains(second));
    item("tab_0")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Delete);
    EXPECT_TRUE(sessions().sessions().isEmpty());
}

TEST_F(HomeTest, TheWindowComesBackWithItsSizeAndMaximisedState) {
    window()->resize(900, 640);
    ASSERT_TRUE(
        waitFor([&] { return providers->settingsProvider().windowGeometry().size() == QSize(900, 640); }));
    EXPECT_FALSE(providers->settingsProvider().windowMaximized());

    const auto reopen = [&] {
        engine.reset();
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->load(rootScreenUrl);
        auto* shown = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        EXPECT_TRUE(shown && QTest::qWaitForWindowExposed(shown));
        return shown;
    };
    QQuickWindow* again = reopen();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->size(), QSize(900, 640));
    EXPECT_EQ(again->visibility(), QWindow::Windowed);

    providers->settingsProvider().setWindowGeometry(QRect(10, 20, 1000, 700), true);
    again = reopen();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->visibility(), QWindow::Maximized);
    // Leaving the maximised state keeps the normal size remembered before.
    QTest::qWait(700);
    EXPECT_EQ(providers->settingsProvider().windowGeometry(), QRect(10, 20, 1000, 700));
    EXPECT_TRUE(providers->settingsProvider().windowMaximized());
}

} // namespace
} // namespace otterterm::test
