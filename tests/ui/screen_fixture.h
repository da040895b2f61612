#pragma once

#include "app/app_ui.h"
#include "app/providers.h"
#include "core/known_hosts.h"
#include "core/secret_store.h"
#include "fake_file_dialogs.h"
#include "temp_app_dirs.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>
#include <memory>

namespace otterterm::test {

// Records every warning from QML so the fixture can fail the test that caused it.
void installQmlWarningTrap();
QStringList takeQmlWarnings();

// The main of a screen test program: a QApplication, every QML warning trapped. With appStyle the
// screens draw in the app's own Qt Quick Controls style, as the app shows them, instead of Qt's default.
int runScreenTests(int argc, char** argv, bool appStyle);

// The whole app's screens on a fresh database, an in-memory secret store and an empty known-hosts
// file, loaded offscreen.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The app's secret store: in memory (and kept in secrets) unless a test needs the real one.
    virtual std::unique_ptr<SecretStore> makeSecretStore();

    QQuickWindow* window() const { return m_window; }
    // The visible item with this objectName (the first one found), or null. With under, only that
    // item and the items inside it are searched.
    QQuickItem* item(const QString& objectName, QQuickItem* under = nullptr) const;
    // Every item with this objectName, visible or not.
    QList<QQuickItem*> items(const QString& objectName, QQuickItem* under = nullptr) const;
    // The text of the visible item with this objectName; empty when none is shown.
    QString text(const QString& objectName) const;
    void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton);
    // Items that just appeared or moved are laid out at the next frame; until then they lie at their
    // old places, over other items. A person clicks what is drawn: wait for that before clicking.
    void waitForLayout();
    // Waits until the item is shown and lies wholly inside the window (sheets slide in), then clicks it.
    bool clickWhenInWindow(const QString& objectName);
    void setWindowWidth(int width);
    // Pages slide in and out; clicks during the move are ignored.
    bool pagesBusy() const {
        return items("pages").value(0) && items("pages").value(0)->property("busy").toBool();
    }
    // Types the text into the item that has the keyboard focus.
    void typeText(const QString& text);
    // Empties the visible text field with this objectName, focuses it and types the text into it.
    void typeInto(const QString& objectName, const QString& text);
    // Whether the Menu key and Shift+F10, each in turn, open the current row's menu of the list (seen
    // by the menu's entry with this objectName); Escape closes it again.
    bool menuKeysOpen(QQuickItem* list, const QString& entry);
    // Delete on the list's current row: the question it asks (empty when none comes), taken back
    // with Escape (marked when it stays open).
    QString deleteKeyQuestion(QQuickItem* list);
    // Waits until the condition holds, processing events; false on time-out.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);
    // A session for user "nobody" at 127.0.0.1:port whose host-key question is answered "no".
    SshSession* openSession(int port);
    // A session whose connection was refused, so its terminal holds only what the test writes into it.
    SshSession* openDisconnectedSession();

    TempAppDirs dirs;
    std::unique_ptr<AppDatabase> database;
    std::unique_ptr<KnownHosts> knownHosts;
    std::unique_ptr<Providers> providers;
    std::unique_ptr<AppUi> ui;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // The platform's test doubles, owned by the providers (secrets is null with a real store).
    InMemorySecretStore* secrets = nullptr;
    FakeFileDialogs* files = nullptr;
    // The links the app opened in the browser.
    QStringList openedUrls;

private:
    QQuickWindow* m_window = nullptr;
};

} // namespace otterterm::test
