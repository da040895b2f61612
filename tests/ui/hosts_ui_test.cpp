#include "core/run_blocking.h"
#include "loopback.h"
#include "screen_fixture.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlProperty>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace otterterm::test {
namespace {

// The saved-hosts list in the sidebar: drag and drop by the handle, the editor and quick connect.
class HostsScreenTest : public UiTest {
protected:
    qint64 addGroup(const QString& name) {
        return runBlocking(providers->hostGroupsRepoProvider().add(name));
    }
    qint64 addHost(const QString& label, std::optional<qint64> group,
                   std::optional<qint64> identity = std::nullopt) {
        ServersCompanion row;
        row.label = label;
        row.host = label + ".example";
        row.username = "u";
        row.groupId = group;
        row.identityId = identity;
        return runBlocking(providers->serversRepoProvider().add(row));
    }
    // Host labels of a group (none: ungrouped) in display order.
    QStringList hostsIn(std::optional<qint64> group) {
        QStringList labels;
        for (const Server& host : runBlocking(providers->serversRepoProvider().inGroup(group)))
            labels << host.label;
        return labels;
    }
    QList<qint64> groupOrder() {
        QList<qint64> ids;
        for (const HostGroup& group : runBlocking(providers->hostGroupsRepoProvider().getAll()))
            ids << group.id;
        return ids;
    }
    QPoint center(QQuickItem* item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // Drags a row by its handle so that it is dropped just above `before` (or below the last row).
    void drag(QQuickItem* row, QQuickItem* before, bool cancel = false) {
        ASSERT_NE(row, nullptr);
        QQuickItem* handle = item("dragHandle", row);
        ASSERT_NE(handle, nullptr);
        const QPoint from = center(handle);
        QPoint to = before ? before->mapToScene(QPointF(10, 3)).toPoint() : QPoint(from.x(), from.y() + 2000);
        if (!before) {
            QQuickItem* list = item("hostListCompact");
            to = list->mapToScene(QPointF(10, list->height() - 40)).toPoint();
        }
        QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(window(), from + (to - from) * step / 8);
        QTest::qWait(30);
        if (cancel)
            QTest::keyClick(window(), Qt::Key_Escape);
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, to);
        QCoreApplication::processEvents();
    }
    bool rowShown(const QString& objectName) { return item(objectName) != nullptr; }
};

TEST_F(HostsScreenTest, DragAHostIntoAnotherGroupAndOntoACollapsedHeader) {
    const qint64 a = addGroup("Alpha");
    const qint64 b = addGroup("Beta");
    addHost("a1", a);
    addHost("a2", a);
    addHost("b1", b);
    ASSERT_TRUE(waitFor([&] { return rowShown("host_b1"); }));

    drag(item("host_a1"), nullptr); // below the last row: end of Beta
    ASSERT_TRUE(waitFor([&] { return hostsIn(b) == QStringList({"b1", "a1"}); }));
    EXPECT_EQ(hostsIn(a), QStringList({"a2"}));

    runBlocking(providers->hostGroupsRepoProvider().setCollapsed(b, true));
    ASSERT_TRUE(waitFor([&] { return !rowShown("host_b1"); }));
    // Dropped under Beta's collapsed header: first host of Beta. The list ends with that header.
    drag(item("host_a2"), nullptr);
    ASSERT_TRUE(waitFor([&] { return hostsIn(b) == QStringList({"a2", "b1", "a1"}); }));
    EXPECT_TRUE(hostsIn(a).isEmpty());
}

TEST_F(HostsScreenTest, DragAGroupHeaderBetweenGroupsAndCancelADrag) {
    const qint64 a = addGroup("Alpha");
    const qint64 b = addGroup("Beta");
    const qint64 c = addGroup("Gamma");
    addHost("a1", a);
    addHost("b1", b);
    ASSERT_TRUE(waitFor([&] { return item("groupHeader_Gamma") != nullptr && rowShown("host_b1"); }));

    drag(item("groupHeader_Gamma"), item("groupHeader_Beta"));
    ASSERT_TRUE(waitFor([&] { return groupOrder() == QList<qint64>({a, c, b}); }));

    ASSERT_TRUE(waitFor([&] { return item("groupHeader_Alpha") != nullptr; }));
    drag(item("groupHeader_Alpha"), nullptr, /*cancel=*/true);
    QTest::qWait(100);
    EXPECT_EQ(groupOrder(), QList<qint64>({a, c, b}));
}

TEST_F(HostsScreenTest, EditAHostsGroupAndResetAStaleIdentity) {
    const qint64 a = addGroup("Alpha");
    const qint64 b = addGroup("Beta");
    IdentitiesCompanion identity;
    identity.label = "deploy";
    identity.kind = "password";
    const qint64 identityId = runBlocking(providers->identitiesRepoProvider().add(identity, "pw"));
    // Stored with its identity at once: a row shown before a later update would open the editor on
    // the host as it was.
    const qint64 host = addHost("web", a, identityId);

    ASSERT_TRUE(waitFor([&] { return rowShown("host_web"); }));
    click(item("hostActions", item("host_web")));
    ASSERT_TRUE(waitFor([&] { return item("editHost") != nullptr; }));
    click(item("editHost"));
    ASSERT_TRUE(waitFor([&] { return item("editorGroup") != nullptr; }));
    EXPECT_EQ(item("hostEditorTitle")->property("text").toString(), "Edit host");
    QQuickItem* identityBox = item("editorIdentity");
    ASSERT_TRUE(waitFor([&] { return identityBox->property("currentText").toString() == "deploy"; }));

    // The identity disappears while the editor is open: the choice falls back to "None".
    runBlocking(providers->identitiesRepoProvider().remove(identityId));
    ASSERT_TRUE(waitFor([&] { return identityBox->property("currentIndex").toInt() == 0; }));
    EXPECT_TRUE(identityBox->property("currentText").toString().startsWith("None"));

    QQuickItem* groupBox = item("editorGroup");
    const QStringList entries = groupBox->property("model").toStringList();
    const int beta = int(entries.indexOf("Beta"));
    ASSERT_GE(beta, 0);
    QMetaObject::invokeMethod(groupBox, "activated", Q_ARG(int, beta));
    click(item("editorSave"));
    ASSERT_TRUE(waitFor([&] { return hostsIn(b) == QStringList({"web"}); }));
    EXPECT_EQ(runBlocking(providers->serversRepoProvider().getById(host)).identityId, std::nullopt);
}

class QuickConnectTest : public HostsScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuickConnectTest, ConnectsAndSavesTheHostWithItsIdentity) {
    const bool useKey = GetParam();
    const RefusedPort refused;
    const int port = refused.port();

    click(item("quickConnect"));
    ASSERT_TRUE(waitFor([&] { return item("quickHostInput") != nullptr; }));
    typeInto("quickHostInput", "127.0.0.1");
    typeInto("quickPortInput", QString::number(port));
    typeInto("quickUsernameInput", "alice");
    if (useKey) {
        click(item("quickUseKey"));
        QQuickItem* key = item("quickPrivateKey");
        ASSERT_NE(key, nullptr);
        key->setProperty("text",
                         "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n");
    } else {
        typeInto("quickPasswordInput", "s3cret");
    }
    click(item("quickSaveHost"));
    typeInto("quickLabelInput", "lab box");
    click(item("quickConnectButton"));

    ASSERT_TRUE(waitFor([&] { return providers->sessionManagerProvider().sessions().size() == 1; }));
    QList<Server> hosts;
    ASSERT_TRUE(waitFor([&] {
        hosts = runBlocking(providers->serversRepoProvider().getAll());
        return hosts.size() == 1 && hosts.first().identityId.has_value();
    }));
    EXPECT_EQ(hosts.first().label, "lab box");
    EXPECT_EQ(hosts.first().port, port);
    const Identity identity =
        runBlocking(providers->identitiesRepoProvider().getById(*hosts.first().identityId));
    EXPECT_EQ(identity.label, useKey ? "lab box key" : "lab box password");
    EXPECT_EQ(identity.kind, useKey ? "key" : "password");
    const auto secret = runBlocking(providers->identitiesRepoProvider().readSecret(identity.id));
    ASSERT_TRUE(secret.has_value());
    EXPECT_EQ(secret->startsWith("-----BEGIN"), useKey);
    EXPECT_FALSE(item("quickHostInput"));
}

INSTANTIATE_TEST_SUITE_P(CredentialModes, QuickConnectTest, ::testing::Values(false, true));

// Whether the item lies wholly inside the window.
bool insideWindow(QQuickItem* item) {
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(0, 0, item->window()->width(), item->window()->height()).contains(area);
}

TEST_F(HostsScreenTest, TheEditorFitsTheWindowEnterSavesAndEscapeCancels) {
    window()->resize(1600, 1000);
    click(item("sidebarAdd"));
    ASSERT_TRUE(waitFor(
        [&] { return item("editorLabelInput") != nullptr && item("editorLabelInput")->hasActiveFocus(); }));
    EXPECT_EQ(item("editorLabelInput")->property("placeholderText").toString(), "e.g. prod web");
    for (const char* field : {"editorLabel", "editorHost", "editorPort", "editorUsername", "editorGroup",
                              "editorIdentity", "editorJump", "editorMosh", "editorMoshNote", "editorSave"})
        ASSERT_TRUE(waitFor([&] { return item(field) && insideWindow(item(field)); })) << field;
    // Host and Port share a row, three parts to one.
    QQuickItem* host = item("editorHost");
    QQuickItem* port = item("editorPort");
    EXPECT_NEAR(host->y(), port->y(), 0.5);
    EXPECT_NEAR(host->width() / port->width(), 3.0, 0.1);
    EXPECT_EQ(text("editorMoshNote"), "Survives network changes (needs mosh-server on the host)");

    // Enter runs the checks; with the fields filled in it saves and closes.
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return text("editorLabelError") == "Required"; }));
    typeInto("editorLabelInput", "web");
    typeInto("editorHostInput", "web.example");
    typeInto("editorUsernameInput", "deploy");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return item("editorLabelInput") == nullptr; }));
    EXPECT_EQ(hostsIn(std::nullopt), QStringList({"web"}));

    click(item("sidebarAdd"));
    ASSERT_TRUE(waitFor([&] { return item("editorLabelInput") != nullptr; }));
    typeInto("editorLabelInput", "never");
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return item("editorLabelInput") == nullptr; }));
    EXPECT_EQ(hostsIn(std::nullopt), QStringList({"web"}));

    // In a low window the form scrolls instead of running off the screen.
    window()->resize(900, 420);
    ASSERT_TRUE(clickWhenInWindow("sidebarAdd"));
    ASSERT_TRUE(
        waitFor([&] { return item("hostEditorForm") != nullptr && insideWindow(item("hostEditorForm")); }));
    QQuickItem* form = item("hostEditorForm");
    EXPECT_GT(form->property("contentHeight").toReal(), form->height());
    QTest::keyClick(window(), Qt::Key_Escape);
}

TEST_F(HostsScreenTest, QuickConnectConnectsOnEnterAndClosesOnEscape) {
    const RefusedPort refused;
    const int port = refused.port();
    click(item("quickConnect"));
    ASSERT_TRUE(waitFor(
        [&] { return item("quickHostInput") != nullptr && item("quickHostInput")->hasActiveFocus(); }));
    EXPECT_EQ(item("quickHost")->y(), item("quickPort")->y());
    click(item("quickUseKey"));
    EXPECT_EQ(text("quickPassphrase").isEmpty(), true);
    ASSERT_NE(item("quickPassphrase"), nullptr);
    EXPECT_EQ(item("quickPassphrase")->property("label").toString(), "Key passphrase (optional)");
    // The key field appears over the tabs until the form is laid out anew.
    waitForLayout();
    click(item("quickUsePassword"));
    waitForLayout();
    click(item("quickSaveHost"));
    EXPECT_EQ(item("quickLabel")->property("label").toString(), "Host label");
    waitForLayout();
    click(item("quickSaveHost"));

    typeInto("quickHostInput", "127.0.0.1");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return text("quickUsernameError") == "Required"; }));
    EXPECT_TRUE(providers->sessionManagerProvider().sessions().isEmpty());
    typeInto("quickPortInput", QString::number(port));
    typeInto("quickUsernameInput", "alice");
    QTest::keyClick(window(), Qt::Key_Return);
    // A valid form closes and hands the connection to the connect flow.
    ASSERT_TRUE(waitFor([&] { return item("quickHostInput") == nullptr; }));
    ASSERT_TRUE(waitFor([&] { return providers->sessionManagerProvider().sessions().size() == 1; }));

    click(item("quickConnect"));
    ASSERT_TRUE(waitFor([&] { return item("quickHostInput") != nullptr; }));
    typeInto("quickHostInput", "127.0.0.1");
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return item("quickHostInput") == nullptr; }));
    EXPECT_EQ(providers->sessionManagerProvider().sessions().size(), 1);
}

TEST_F(HostsScreenTest, TheNamePromptIsLabelledAndEscapeCancelsIt) {
    // The empty list shows once the hosts have loaded.
    ASSERT_TRUE(clickWhenInWindow("emptyNewGroup"));
    ASSERT_TRUE(waitFor(
        [&] { return item("namePromptField") != nullptr && item("namePromptField")->hasActiveFocus(); }));
    EXPECT_EQ(
        QQmlProperty::read(item("namePromptField"), "Accessible.name", qmlContext(item("namePromptField")))
            .toString(),
        "Name");
    typeText("  ops  ");
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return item("namePromptField") == nullptr; }));
    EXPECT_TRUE(groupOrder().isEmpty());
    click(item("emptyNewGroup"));
    ASSERT_TRUE(waitFor(
        [&] { return item("namePromptField") != nullptr && item("namePromptField")->hasActiveFocus(); }));
    typeText("  ops  ");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return groupOrder().size() == 1; }));
    EXPECT_EQ(runBlocking(providers->hostGroupsRepoProvider().getAll()).first().name, "ops");
}

TEST_F(HostsScreenTest, TheListWorksFromTheKeyboardAndRowsHaveAMenu) {
    const qint64 group = addGroup("Alpha");
    addHost("a1", group);
    addHost("a2", group);
    ASSERT_TRUE(waitFor([&] { return rowShown("host_a2"); }));
    QQuickItem* list = item("hostListCompact");
    list->forceActiveFocus();
    EXPECT_EQ(list->property("currentIndex").toInt(), 0);
    // Down to a2, Enter opens it: a host without an identity asks for its password.
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return item("passwordField") != nullptr; }));
    EXPECT_EQ(text("passwordTitle"), "Password for u@a2.example");
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return item("passwordField") == nullptr; }));

    // Delete asks before deleting the current host.
    EXPECT_EQ(deleteKeyQuestion(list), "Delete \"a2\"?");

    // The Menu key opens the current row's menu: the host's, and the group header's.
    EXPECT_TRUE(menuKeysOpen(list, "editHost"));
    list->setProperty("currentIndex", 0);
    EXPECT_TRUE(menuKeysOpen(list, "renameGroup"));

    // Enter on the group header folds it.
    list->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Home);
    list->setProperty("currentIndex", 0);
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !rowShown("host_a1"); }));

    // A right click on a row opens its actions.
    list->setProperty("currentIndex", 0);
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return rowShown("host_a1"); }));
    click(item("host_a1"), Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return item("editHost") != nullptr; }));
    click(item("editHost"));
    ASSERT_TRUE(waitFor([&] { return text("editorLabelInput") == "a1"; }));
    QTest::keyClick(window(), Qt::Key_Escape);
}

// "Import from ~/.ssh/config": from the empty list, then again from the list's menu, each time with
// a summary of what was added and what was skipped.
TEST_F(HostsScreenTest, ImportFromSshConfigShowsWhatWasAddedAndSkipped) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
    QDir(home.path()).mkpath(".ssh");
    QFile config(home.path() + "/.ssh/config");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("Host web\n  HostName 10.1.1.1\n  User deploy\nHost broken\n  Port 0\n");
    config.close();

    click(item("emptyImportSshConfig"));
    ASSERT_TRUE(waitFor([&] { return item("sshConfigImportText") != nullptr; }));
    EXPECT_EQ(text("sshConfigImportText"),
              "Added:\n• web — deploy@10.1.1.1:22\n\nSkipped:\n• broken: Port 0 is not a port number");
    click(item("sshConfigImportClose"));
    ASSERT_TRUE(waitFor([&] { return item("sshConfigImportText") == nullptr && rowShown("host_web"); }));

    click(item("hostListMenuButton"));
    ASSERT_TRUE(clickWhenInWindow("importSshConfig"));
    ASSERT_TRUE(waitFor([&] { return item("sshConfigImportText") != nullptr; }));
    EXPECT_TRUE(text("sshConfigImportText").contains("• web: already saved as \"web\""));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return item("sshConfigImportText") == nullptr; }));
    EXPECT_EQ(hostsIn(std::nullopt), QStringList{"web"});

    // Without the file: a short message, no summary.
    config.remove();
    click(item("hostListMenuButton"));
    ASSERT_TRUE(clickWhenInWindow("importSshConfig"));
    ASSERT_TRUE(waitFor([&] { return text("messageText").startsWith("Import failed: Cannot read "); }))
        << text("messageText").toStdString();
    EXPECT_EQ(item("sshConfigImportText"), nullptr);
}

} // namespace
} // namespace otterterm::test
