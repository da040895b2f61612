/*
 * Provides the screen-test fixture: a message handler that collects QML warnings between tests,
 * the program entry that starts gtest and a QApplication, and UiTest, which builds the database,
 * providers, UI and QML engine for each test and destroys them again. Tests find items by
 * objectName with a depth-first walk of the window's content item. An item counts as shown only
 * when it and each of its ancestors are visible and it has a nonzero size. Tests drive the UI with
 * synthesized mouse and key events and poll with waitFor while Qt processes events.
 */
#include "screen_fixture.h"

#include "loopback.h"
#include "main.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace otterterm::test {

namespace {

// SetUp empties this list and TearDown fails the test if it is not empty, so each warning is
// charged to the test that was running.
QStringList g_warnings;
// The handler that was installed before the trap; each message is still passed on to it.
QtMessageHandler g_previous = nullptr;

void trap(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    const QString category = QString::fromUtf8(context.category ? context.category : "");
    // A message counts as QML's on any one hint: a .qml source file, a qt.qml or "qml" category,
    // or a ".qml:" location inside the message text.
    const bool fromQml = file.endsWith(QLatin1String(".qml")) ||
                         category.startsWith(QLatin1String("qt.qml")) || category == QLatin1String("qml") ||
                         message.contains(QLatin1String(".qml:"));
    // Debug messages are passed on but never collected.
    if (type >= QtWarningMsg && fromQml)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Parents come before their children, so item() picks the first visible match in this depth-first
// order.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
    if (item->objectName() == name)
        found << item;
    for (QQuickItem* child : item->childItems())
        collect(child, name, found);
}

bool effectivelyVisible(QQuickItem* item) {
    // A zero-width or zero-height item counts as hidden even when its visible flag is set.
    return item->isVisible() && item->width() > 0 && item->height() > 0;
}

} // namespace

void installQmlWarningTrap() {
    g_previous = qInstallMessageHandler(trap);
}

QStringList takeQmlWarnings() {
    // Returns the collected list and leaves an empty one behind.
    return std::exchange(g_warnings, {});
}

// InitGoogleTest runs first and removes gtest's own flags from argc and argv before QApplication
// parses them.
int runScreenTests(int argc, char** argv, bool appStyle) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OtterTerm"));
    if (appStyle)
        useAppStyle();
    installQmlWarningTrap();
    return RUN_ALL_TESTS();
}

void UiTest::SetUp() {
    // Drops anything reported before this test began.
    takeQmlWarnings();
    database = std::make_unique<AppDatabase>(dirs.root() + "/otterterm.sqlite");
    knownHosts = KnownHosts::load(dirs.root());
    PlatformServices platform;
    // The store comes from the virtual makeSecretStore, so a subclass can supply a real store; the
    // default one also sets secrets.
    platform.secretStore = [this] { return makeSecretStore(); };
    platform.fileDialogs = [this] {
        auto dialogs = std::make_unique<FakeFileDialogs>();
        // The fixture keeps a raw pointer while the returned unique_ptr owns the dialogs.
        files = dialogs.get();
        return dialogs;
    };
    platform.openUrl = [this](const QUrl& url) { openedUrls << url.toString(); };
    // The providers get raw pointers to database and knownHosts, both members that are destroyed
    // after providers.
    providers = std::make_unique<Providers>(platform, database.get(), SettingsState{}, knownHosts.get());
    ui = std::make_unique<AppUi>(*providers);
    // The types are registered before the engine loads the root screen that uses them.
    ui->registerWithQml();
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->load(rootScreenUrl);
    // A fatal failure in SetUp stops gtest from running the test body.
    ASSERT_FALSE(engine->rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    ASSERT_NE(m_window, nullptr);
    // Input is sent only after the window is exposed, so it reaches a shown window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
}

std::unique_ptr<SecretStore> UiTest::makeSecretStore() {
    auto store = std::make_unique<InMemorySecretStore>();
    secrets = store.get();
    return store;
}

void UiTest::TearDown() {
    // The engine goes first so QML stops using ui and providers before they are destroyed, then
    // ui, which was built on providers.
    engine.reset();
    ui.reset();
    providers.reset();
    // Pending events are processed so warnings raised during destruction are in the list before it
    // is checked.
    QCoreApplication::processEvents();
    const QStringList warnings = takeQmlWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << "QML warnings:\n" << warnings.join('\n').toStdString();
}

QList<QQuickItem*> UiTest::items(const QString& objectName, QQuickItem* under) const {
    QList<QQuickItem*> found;
    // The window's content item holds the overlay too, so dialogs and menus are found as well.
    collect(under ? under : m_window->contentItem(), objectName, found);
    return found;
}

QQuickItem* UiTest::item(const QString& objectName, QQuickItem* under) const {
    for (QQuickItem* candidate : items(objectName, under)) {
        bool shown = true;
        for (QQuickItem* up = candidate; up; up = up->parentItem())
            shown = shown && up->isVisible();
        if (shown && effectivelyVisible(candidate))
            return candidate;
    }
    return nullptr;
}

QString UiTest::text(const QString& objectName) const {
    QQuickItem* shown = item(objectName);
    return shown ? shown->property("text").toString() : QString();
}

void UiTest::click(QQuickItem* target, Qt::MouseButton button) {
    ASSERT_NE(target, nullptr);
    // Clicks at the item's center, mapped from its local coordinates to the scene.
    const QPointF center = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, button, Qt::NoModifier, center.toPoint());
    QCoreApplication::processEvents();
}

void UiTest::waitForLayout() {
    QQuickTest::qWaitForPolish(m_window);
}

bool UiTest::clickWhenInWindow(const QString& objectName) {
    // An item may exist before it has slid fully into view; the click waits until its scene
    // rectangle lies inside the window's.
    const bool inWindow = waitFor([&] {
        QQuickItem* target = item(objectName);
        if (!target)
            return false;
        const QRectF area = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        return QRectF(0, 0, m_window->width(), m_window->height()).contains(area);
    });
    if (inWindow)
        click(item(objectName));
    return inWindow;
}

void UiTest::typeText(const QString& text) {
    for (const QChar ch : text) {
        // The events carry only text and key code 0, so this can type characters but cannot press
        // Return or other keys.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(m_window, &press);
        QCoreApplication::sendEvent(m_window, &release);
    }
    QCoreApplication::processEvents();
}

void UiTest::typeInto(const QString& objectName, const QString& text) {
    QQuickItem* field = item(objectName);
    ASSERT_NE(field, nullptr) << objectName.toStdString();
    // The field is emptied before it gets the focus, so only the new text remains.
    field->setProperty("text", QString());
    field->forceActiveFocus();
    typeText(text);
}

void UiTest::setWindowWidth(int width) {
    m_window->setWidth(width);
    QCoreApplication::processEvents();
}

bool UiTest::menuKeysOpen(QQuickItem* list, const QString& entry) {
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Menu, Qt::NoModifier},
                                                              {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : keys) {
        // The focus goes back to the list before each key, because the menu that opened for the
        // previous key took it.
        list->forceActiveFocus();
        QTest::keyClick(m_window, key, modifiers);
        if (!waitFor([&] { return item(entry) != nullptr; }))
            return false;
        QTest::keyClick(m_window, Qt::Key_Escape);
        if (!waitFor([&] { return item(entry) == nullptr; }))
            return false;
    }
    return true;
}

QString UiTest::deleteKeyQuestion(QQuickItem* list) {
    list->forceActiveFocus();
    QTest::keyClick(m_window, Qt::Key_Delete);
    if (!waitFor([&] { return item(QStringLiteral("confirmTitle")) != nullptr; }))
        return {};
    const QString question = text(QStringLiteral("confirmTitle"));
    QTest::keyClick(m_window, Qt::Key_Escape);
    if (!waitFor([&] { return item(QStringLiteral("confirmTitle")) == nullptr; }))
        return QStringLiteral("[still open] ") + question;
    return question;
}

bool UiTest::waitFor(const std::function<bool()>& condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    // qWait keeps processing events between checks; the condition is checked once more after the
    // deadline, so a success at the last moment still counts.
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    return condition();
}

SshSession* UiTest::openSession(int port) {
    ConnectionSpec spec;
    spec.host = "127.0.0.1";
    spec.port = port;
    spec.username = "nobody";
    spec.password = QString();
    return providers->sessionManagerProvider().open(
        spec, [](QString, int, QString, QString, HostKeyStatus) -> QCoro::Task<bool> { co_return false; },
        false);
}

SshSession* UiTest::openDisconnectedSession() {
    const RefusedPort refused;
    // The RefusedPort goes out of scope on return, after the session has reached disconnected.
    SshSession* session = openSession(refused.port());
    EXPECT_TRUE(waitFor([&] { return session->state() == SessionState::disconnected; }));
    return session;
}

} // namespace otterterm::test
