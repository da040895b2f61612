#include "core/run_blocking.h"
#include "features/hosts/host_editor_controller.h"
#include "features/hosts/host_list_model.h"
#include "features/hosts/quick_connect_controller.h"
#include "test_repos.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

using test::waitUntil;

class FakeHome : public ConnectionContext {
public:
    bool isShown() const override { return shown; }
    void showMessage(const QString& text) override { messages << text; }
    QCoro::Task<std::optional<QString>> askPassword(PasswordPromptModel model) override {
        passwordTitles << model.title;
        co_return password;
    }
    QCoro::Task<bool> askHostKey(HostKeyPromptModel, QObject*) override { co_return false; }
    QCoro::Task<std::optional<QStringList>> askLoginQuestions(LoginQuestionsPromptModel, QObject*) override {
        co_return std::nullopt;
    }

    bool shown = true;
    QStringList messages;
    QStringList passwordTitles;
    std::optional<QString> password; // the answer to every password question; none cancels
};

class HostsTest : public ::testing::Test, protected test::TestRepos {
protected:
    HostsServices services() {
        return HostsServices{servers, groups, identities, [this](const QString& text) { messages << text; }};
    }

    qint64 addGroup(const QString& name) { return runBlocking(groups.add(name)); }
    qint64 addHost(const QString& label, std::optional<qint64> group = std::nullopt,
                   std::optional<qint64> identity = std::nullopt, std::optional<qint64> jump = std::nullopt) {
        ServersCompanion row;
        row.label = label;
        row.host = label + ".example";
        row.port = 2222;
        row.username = "alice";
        row.groupId = group;
        row.identityId = identity;
        row.jumpServerId = jump;
        return runBlocking(servers.add(row));
    }
    qint64 addIdentity(const QString& label) {
        IdentitiesCompanion row;
        row.label = label;
        row.kind = "password";
        return runBlocking(identities.add(row, "secret"));
    }
    Server host(qint64 id) { return runBlocking(servers.getById(id)); }
    // Labels per group in display order, e.g. "G1: a b"; the ungrouped hosts come last as "-:".
    QStringList layout() {
        auto line = [&](const QString& name, std::optional<qint64> group) {
            QString text = name + ":";
            for (const Server& s : runBlocking(servers.inGroup(group)))
                text += " " + s.label;
            return text;
        };
        QStringList lines;
        for (const HostGroup& group : runBlocking(groups.getAll()))
            lines << line(group.name, group.id);
        lines << line("-", std::nullopt);
        return lines;
    }
    // Waits for the layout; a failure shows the last one seen.
    ::testing::AssertionResult layoutBecomes(const QStringList& expected) {
        if (waitUntil([&] { return layout() == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << layout().join(" | ").toStdString();
    }

    QStringList messages;
    HostDialogs dialogs{services()};
};

class HostListModelTest : public HostsTest {
protected:
    HostListModel& model() {
        if (!m_model) {
            m_model = std::make_unique<HostListModel>(services(), dialogs);
            m_tester = std::make_unique<QAbstractItemModelTester>(
                m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return *m_model;
    }
    bool settled() {
        // Waits until the model shows what the database holds.
        const QList<HostGroup> g = runBlocking(groups.getAll());
        const QList<Server> s = runBlocking(servers.getAll());
        return waitUntil([&] {
            if (model().loading())
                return false;
            qsizetype hosts = 0;
            for (const HostGroupSection& section : model().sections())
                hosts += section.members.size();
            qsizetype realGroups =
                std::count_if(model().sections().cbegin(), model().sections().cend(),
                              [](const HostGroupSection& x) { return x.group.has_value(); });
            return hosts == s.size() && realGroups == g.size();
        });
    }
    QStringList column(int role) {
        QStringList values;
        for (int i = 0; i < model().rowCount(); ++i)
            values << model().data(model().index(i), role).toString();
        return values;
    }
    int rowOf(const QString& key) { return int(column(HostListModel::RowKeyRole).indexOf(key)); }

    std::unique_ptr<HostListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

TEST_F(HostListModelTest, StatesFromLoadingToEmptyToList) {
    EXPECT_EQ(model().state(), "loading");
    ASSERT_TRUE(waitUntil([&] { return model().state() == "empty"; }));
    EXPECT_EQ(model().emptyText(), "No saved hosts yet");
    EXPECT_EQ(model().rowCount(), 0);

    // A group without hosts already shows the list, with a count of 0.
    addGroup("Empty");
    ASSERT_TRUE(waitUntil([&] { return model().state() == "list"; }));
    EXPECT_EQ(column(HostListModel::RowKeyRole), QStringList{QString("group-%1").arg(1)});
    EXPECT_EQ(model().data(model().index(0), HostListModel::HostCountRole).toInt(), 0);
}

TEST_F(HostListModelTest, FailingGroupsQueryShowsTheErrorText) {
    database.run([](db::SqliteConnection& c) { c.exec("DROP TABLE host_groups"); }).waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return model().state() == "error"; }));
    EXPECT_TRUE(model().errorText().startsWith("Failed to load hosts: "))
        << model().errorText().toStdString();
    EXPECT_TRUE(model().errorText().contains("host_groups")) << model().errorText().toStdString();
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(HostListModelTest, RowsCarryWhatHeadersAndHostsShow) {
    const qint64 key = addIdentity("deploy key");
    const qint64 gone = addIdentity("gone");
    const qint64 prod = addGroup("Prod");
    addHost("web", prod, key);
    addHost("db", prod, gone);
    addHost("lone");
    runBlocking(identities.remove(gone));
    // The identity's removal clears it from its hosts; point "db" at a vanished id again to see "?".
    ServersCompanion stale;
    stale.identityId = std::optional<qint64>(gone);
    runBlocking(servers.update(runBlocking(servers.getAll())[1].id, stale));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] {
        return column(HostListModel::IdentityTextRole) ==
               QStringList{"", "deploy key", "?", "", "ask for password"};
    }));

    EXPECT_EQ(column(HostListModel::KindRole), (QStringList{"header", "host", "host", "header", "host"}));
    EXPECT_EQ(column(HostListModel::UpperNameRole),
              (QStringList{"PROD", "PROD", "PROD", "UNGROUPED", "UNGROUPED"}));
    EXPECT_EQ(column(HostListModel::RowKeyRole).last(2).first(), "group-null");
    EXPECT_EQ(column(HostListModel::TitleRole), (QStringList{"", "web", "db", "", "lone"}));
    EXPECT_EQ(column(HostListModel::CompactSubtitleRole),
              (QStringList{"", "alice@web.example", "alice@db.example", "", "alice@lone.example"}));
    EXPECT_EQ(column(HostListModel::FullSubtitleRole),
              (QStringList{"", "alice@web.example:2222 · deploy key", "alice@db.example:2222 · ?", "",
                           "alice@lone.example:2222 · ask for password"}));
    EXPECT_EQ(column(HostListModel::HostCountRole).first(), "2");
    EXPECT_EQ(column(HostListModel::ChevronVisibleRole),
              (QStringList{"true", "true", "true", "false", "false"}));
    EXPECT_EQ(column(HostListModel::DraggableRole), (QStringList{"true", "true", "true", "false", "true"}));
    EXPECT_EQ(column(HostListModel::SectionIndexRole), (QStringList{"0", "0", "0", "1", "1"}));
    EXPECT_TRUE(model().data(model().index(3), HostListModel::GroupIdRole).isNull());
}

TEST_F(HostListModelTest, FlatListHasNoHeaders) {
    addHost("a");
    addHost("b");
    ASSERT_TRUE(settled());
    EXPECT_EQ(column(HostListModel::KindRole), (QStringList{"host", "host"}));
}

TEST_F(HostListModelTest, DropsUpdateRowsInPlaceWithoutReset) {
    const qint64 g1 = addGroup("G1");
    const qint64 g2 = addGroup("G2");
    const qint64 a = addHost("a", g1);
    addHost("b", g1);
    addHost("m", g2);
    ASSERT_TRUE(settled());
    QSignalSpy resets(&model(), &QAbstractItemModel::modelReset);
    const QPersistentModelIndex aRow(model().index(rowOf(QString("host-%1").arg(a))));

    // a (row 1) dropped right under m (final index 4): second place in G2.
    model().drop(1, 4);
    ASSERT_TRUE(layoutBecomes({"G1: b", "G2: m a", "-:"}));
    ASSERT_TRUE(waitUntil([&] { return rowOf(QString("host-%1").arg(a)) == 4; }));
    EXPECT_EQ(aRow.row(), 4);
    EXPECT_EQ(aRow.data(HostListModel::TitleRole).toString(), "a");

    // The G2 header (row 2, span 2) dragged to the top.
    model().dropBefore(2, 0);
    ASSERT_TRUE(layoutBecomes({"G2: m a", "G1: b", "-:"}));
    ASSERT_TRUE(waitUntil([&] {
        return column(HostListModel::TitleRole) == QStringList{"", "m", "a", "", "b"};
    }));
    EXPECT_EQ(aRow.row(), 2);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(HostListModelTest, CollapseHidesHostsAndDropOntoCollapsedHeader) {
    const qint64 g1 = addGroup("G1");
    const qint64 g2 = addGroup("G2");
    addHost("a", g1);
    addHost("hidden", g2);
    addHost("m");
    ASSERT_TRUE(settled());
    model().toggleCollapsed(g2);
    ASSERT_TRUE(waitUntil([&] { return model().rowCount() == 5; }));
    EXPECT_EQ(column(HostListModel::TitleRole), (QStringList{"", "a", "", "", "m"}));
    EXPECT_EQ(column(HostListModel::CollapsedRole)[2], "true");
    EXPECT_EQ(column(HostListModel::HostCountRole)[2], "1");

    // m (row 4) dropped directly under the collapsed G2 header: top of G2.
    model().drop(4, 3);
    ASSERT_TRUE(layoutBecomes({"G1: a", "G2: m hidden", "-:"}));
}

TEST_F(HostListModelTest, OpenHostHidesTheMainPaneListFirst) {
    const qint64 id = addHost("web");
    ASSERT_TRUE(settled());
    QStringList calls;
    model().hideHostList = [&] { calls << "hide"; };
    model().onOpen = [&](const Server& s) { calls << "open " + s.label; };
    model().openHost(id, true);
    EXPECT_EQ(calls, QStringList{"open web"});
    calls.clear();
    model().openHost(id, false);
    EXPECT_EQ(calls, (QStringList{"hide", "open web"}));
}

TEST_F(HostListModelTest, DeleteHostAsksFirst) {
    const qint64 id = addHost("web");
    ASSERT_TRUE(settled());
    ConfirmPrompt& confirm = dialogs.confirmPrompt();
    model().deleteHost(id);
    ASSERT_TRUE(confirm.isOpen());
    EXPECT_EQ(confirm.title(), "Delete \"web\"?");
    EXPECT_EQ(confirm.confirmLabel(), "Delete");
    confirm.answer(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(runBlocking(servers.getAll()).size(), 1);

    model().deleteHost(id);
    confirm.answer(true);
    ASSERT_TRUE(waitUntil([&] { return runBlocking(servers.getAll()).isEmpty(); }));
}

TEST_F(HostListModelTest, GroupDialogs) {
    const qint64 g = addGroup("Old");
    addHost("u1");
    addHost("in", g);
    ASSERT_TRUE(settled());
    NamePrompt& name = dialogs.namePrompt();

    model().newGroup();
    ASSERT_TRUE(name.isOpen());
    EXPECT_EQ(name.title(), "New group");
    EXPECT_EQ(name.text(), "");
    name.setText("   ");
    name.submit();
    EXPECT_TRUE(name.isOpen());
    EXPECT_EQ(name.error(), "Required");
    name.setText("  Ops  ");
    name.submit();
    EXPECT_FALSE(name.isOpen());
    EXPECT_EQ(name.text(), "");
    ASSERT_TRUE(waitUntil([&] { return runBlocking(groups.getAll()).size() == 2; }));
    EXPECT_EQ(runBlocking(groups.getAll()).last().name, "Ops");

    model().renameGroup(g);
    ASSERT_TRUE(name.isOpen());
    EXPECT_EQ(name.title(), "Rename group");
    EXPECT_EQ(name.text(), "Old");
    name.cancel();
    name.setText("ignored");
    EXPECT_EQ(runBlocking(groups.getAll()).first().name, "Old");
    model().renameGroup(g);
    name.setText("Staging ");
    name.submit();
    ASSERT_TRUE(waitUntil([&] { return runBlocking(groups.getAll()).first().name == "Staging"; }));

    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return model().sections().first().name() == "Staging"; }));
    ConfirmPrompt& confirm = dialogs.confirmPrompt();
    model().deleteGroup(g);
    ASSERT_TRUE(confirm.isOpen());
    EXPECT_EQ(confirm.title(), "Delete group \"Staging\"?");
    EXPECT_EQ(confirm.text(), "The hosts in it are kept and move to Ungrouped.");
    confirm.answer(true);
    ASSERT_TRUE(layoutBecomes({"Ops:", "-: u1 in"}));
}

TEST_F(HostListModelTest, MoveToGroupDialog) {
    const qint64 g1 = addGroup("G1");
    const qint64 g2 = addGroup("G2");
    addHost("x", g2);
    const qint64 orphan = addHost("orphan", 999);
    const qint64 member = addHost("member", g1);
    ASSERT_TRUE(settled());
    MoveToGroupPrompt& move = dialogs.movePrompt();

    auto checks = [&] {
        QStringList list;
        for (const QVariant& choice : move.choices()) {
            const QVariantMap map = choice.toMap();
            list << map["text"].toString() + (map["checked"].toBool() ? "*" : "") +
                        (map["isNew"].toBool() ? "+" : "");
        }
        return list;
    };

    model().moveHostToGroup(member);
    ASSERT_TRUE(waitUntil([&] { return move.isOpen(); }));
    EXPECT_EQ(move.title(), "Move \"member\" to");
    EXPECT_EQ(checks(), (QStringList{"G1*", "G2", "Ungrouped", "New group…+"}));
    move.choose(1);
    ASSERT_TRUE(layoutBecomes({"G1:", "G2: x member", "-:"}));

    // A host of a vanished group is shown ungrouped but has no check mark.
    model().moveHostToGroup(orphan);
    ASSERT_TRUE(waitUntil([&] { return move.isOpen(); }));
    EXPECT_EQ(checks(), (QStringList{"G1", "G2", "Ungrouped", "New group…+"}));
    move.choose(3);
    ASSERT_TRUE(waitUntil([&] { return dialogs.namePrompt().isOpen(); }));
    dialogs.namePrompt().setText("Fresh");
    dialogs.namePrompt().submit();
    ASSERT_TRUE(layoutBecomes({"G1:", "G2: x member", "Fresh: orphan", "-:"}));

    // The asking screen goes away while the dialog is open: nothing moves.
    auto screen = std::make_unique<QObject>();
    model().moveHostToGroup(orphan, screen.get());
    ASSERT_TRUE(waitUntil([&] { return move.isOpen(); }));
    screen.reset();
    move.choose(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(host(orphan).groupId, runBlocking(groups.getAll()).last().id);

    // ...or while the new group's name is asked for: the group is made, the host stays.
    screen = std::make_unique<QObject>();
    model().moveHostToGroup(orphan, screen.get());
    ASSERT_TRUE(waitUntil([&] { return move.isOpen(); }));
    move.choose(int(move.choices().size()) - 1); // "New group…"
    ASSERT_TRUE(waitUntil([&] { return dialogs.namePrompt().isOpen(); }));
    screen.reset();
    dialogs.namePrompt().setText("Late");
    dialogs.namePrompt().submit();
    ASSERT_TRUE(layoutBecomes({"G1:", "G2: x member", "Fresh: orphan", "Late:", "-:"}));
}

TEST_F(HostsTest, GroupDropdownChoices) {
    GroupDropdown dropdown(dialogs);
    std::optional<std::optional<qint64>> reported;
    dropdown.onChanged = [&](std::optional<qint64> value) { reported = value; };
    HostGroup a;
    a.id = 4;
    a.name = "A";
    dropdown.setGroups({a});
    dropdown.setValue(77); // no such group
    EXPECT_EQ(dropdown.shownValue(), std::nullopt);
    EXPECT_EQ(dropdown.currentIndex(), 0);
    EXPECT_EQ(dropdown.entries(), (QStringList{"Ungrouped", "A", "New group…"}));
    EXPECT_EQ(dropdown.valueAt(2), GroupDropdown::newGroupValue);

    runBlocking(dropdown.chooseAsync(1));
    EXPECT_EQ(reported, std::optional<std::optional<qint64>>(4));
    EXPECT_EQ(dropdown.currentIndex(), 1);

    // "New group…" cancelled keeps the shown value.
    dropdown.choose(2);
    ASSERT_TRUE(dialogs.namePrompt().isOpen());
    dialogs.namePrompt().cancel();
    ASSERT_TRUE(waitUntil([&] { return !dialogs.namePrompt().isOpen(); }));
    EXPECT_EQ(reported, std::optional<std::optional<qint64>>(4));

    dropdown.choose(2);
    dialogs.namePrompt().setText("New");
    dialogs.namePrompt().submit();
    ASSERT_TRUE(waitUntil([&] { return reported && *reported && **reported != 4; }));
    EXPECT_EQ(runBlocking(groups.getAll()).first().id, **reported);

    // The dropdown's editor closes while the name prompt is open: the answer finds no dropdown.
    auto closing = std::make_unique<GroupDropdown>(dialogs);
    bool closingReported = false;
    closing->onChanged = [&](std::optional<qint64>) { closingReported = true; };
    closing->choose(int(closing->entries().size()) - 1); // "New group…"
    ASSERT_TRUE(dialogs.namePrompt().isOpen());
    closing.reset();
    dialogs.namePrompt().setText("Orphaned");
    dialogs.namePrompt().submit();
    ASSERT_TRUE(waitUntil([&] { return runBlocking(groups.getAll()).size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(closingReported);
}

class HostEditorTest : public HostsTest {
protected:
    void SetUp() override {
        editor = std::make_unique<HostEditorController>(services(), dialogs);
        ASSERT_TRUE(waitUntil([&] { return editor->groupDropdown().entries().size() >= 2; }));
    }
    std::unique_ptr<HostEditorController> editor;
};

TEST_F(HostEditorTest, FieldChecks) {
    editor->openNew();
    EXPECT_EQ(editor->title(), "Add host");
    EXPECT_EQ(editor->port(), "22");
    EXPECT_FALSE(runBlocking(editor->saveAsync()));
    EXPECT_EQ(editor->labelError(), "Required");
    EXPECT_EQ(editor->hostError(), "Required");
    EXPECT_EQ(editor->usernameError(), "Required");
    EXPECT_EQ(editor->portError(), "");

    editor->setLabel("l");
    editor->setHost("h");
    editor->setUsername("u");
    for (const char* bad : {"0", "65536", "abc", "", "22a", "-1", "1.5", "99999999999"}) {
        editor->setPort(bad);
        EXPECT_FALSE(runBlocking(editor->saveAsync())) << bad;
        EXPECT_EQ(editor->portError(), "1–65535") << bad;
    }
    EXPECT_TRUE(runBlocking(servers.getAll()).isEmpty());
    editor->setPort(" 65535 ");
    EXPECT_TRUE(runBlocking(editor->saveAsync()));
    EXPECT_EQ(runBlocking(servers.getAll()).first().port, 65535);
    EXPECT_FALSE(editor->isOpen());
}

TEST_F(HostEditorTest, AddStoresTrimmedFieldsAtTheEndOfTheChosenGroup) {
    const qint64 g = addGroup("G");
    addHost("first", g);
    ASSERT_TRUE(waitUntil([&] { return editor->groupDropdown().entries().size() == 3; }));
    editor->openNew();
    editor->setLabel("  web ");
    editor->setHost(" web.example ");
    editor->setUsername(" root ");
    runBlocking(editor->groupDropdown().chooseAsync(1));
    EXPECT_EQ(editor->groupId(), g);
    ASSERT_TRUE(runBlocking(editor->saveAsync()));
    const Server stored = runBlocking(servers.inGroup(g)).last();
    EXPECT_EQ(stored.label, "web");
    EXPECT_EQ(stored.host, "web.example");
    EXPECT_EQ(stored.username, "root");
    EXPECT_EQ(stored.port, 22);
    EXPECT_EQ(stored.sortIndex, 1);
    EXPECT_FALSE(stored.identityId);
    EXPECT_FALSE(stored.jumpServerId);
    EXPECT_FALSE(stored.useMosh);
}

TEST_F(HostEditorTest, EditingKeepsThePlaceUnlessTheGroupChanges) {
    const qint64 g1 = addGroup("G1");
    const qint64 g2 = addGroup("G2");
    const qint64 a = addHost("a", g1);
    addHost("b", g1);
    addHost("c", g2);
    ASSERT_TRUE(waitUntil([&] { return editor->jumpChoices().size() == 4; }));

    editor->openEdit(a);
    EXPECT_EQ(editor->title(), "Edit host");
    EXPECT_EQ(editor->groupDropdown().currentIndex(), 1);
    editor->setLabel("a2");
    editor->setUseMosh(true);
    ASSERT_TRUE(runBlocking(editor->saveAsync()));
    EXPECT_EQ(layout(), (QStringList{"G1: a2 b", "G2: c", "-:"}));
    EXPECT_TRUE(host(a).useMosh);

    editor->openNew(); // offers every host, so the renamed one shows once the list has caught up
    ASSERT_TRUE(waitUntil([&] { return editor->jumpChoices().contains("a2"); }));
    editor->openEdit(a);
    EXPECT_EQ(editor->label(), "a2");
    editor->setGroupId(g2);
    ASSERT_TRUE(runBlocking(editor->saveAsync()));
    EXPECT_EQ(layout(), (QStringList{"G1: b", "G2: c a2", "-:"}));
}

TEST_F(HostEditorTest, ChoicesAndTheResetOfStaleOnes) {
    const qint64 key = addIdentity("key");
    const qint64 self = addHost("self");
    const qint64 back = addHost("back", std::nullopt, std::nullopt, self);
    const qint64 jump = addHost("jump");
    ServersCompanion edit;
    edit.jumpServerId = std::optional<qint64>(jump);
    edit.identityId = std::optional<qint64>(key);
    runBlocking(servers.update(self, edit));
    ASSERT_TRUE(waitUntil(
        [&] { return editor->jumpChoices().size() == 4 && editor->identityChoices().size() == 2; }));

    editor->showServerEditDialog(host(self));
    EXPECT_EQ(editor->identityChoices(), (QStringList{"None — ask for password", "key"}));
    EXPECT_EQ(editor->identityIndex(), 1);
    // Not itself; a host that jumps back through it is offered.
    EXPECT_EQ(editor->jumpChoices(), (QStringList{"None — connect directly", "back", "jump"}));
    EXPECT_EQ(editor->jumpIndex(), 2);
    (void)back;

    // The jump host and the identity are deleted while the editor is open.
    runBlocking(servers.remove(jump));
    runBlocking(identities.remove(key));
    ASSERT_TRUE(waitUntil(
        [&] { return editor->jumpChoices().size() == 2 && editor->identityChoices().size() == 1; }));
    EXPECT_EQ(editor->jumpIndex(), 0);
    EXPECT_EQ(editor->identityIndex(), 0);
    EXPECT_EQ(editor->jumpServerId(), std::nullopt);
    ASSERT_TRUE(runBlocking(editor->saveAsync()));
    EXPECT_FALSE(host(self).jumpServerId);
    EXPECT_FALSE(host(self).identityId);
}

TEST_F(HostsTest, EditorOpenedBeforeItsListsLoadKeepsTheHostsChoices) {
    const qint64 key = addIdentity("k");
    const qint64 jump = addHost("jump");
    const qint64 g = addGroup("G");
    const Server stored = host(addHost("a", g, key, jump));
    HostEditorController editor(services(), dialogs);
    editor.showServerEditDialog(stored);
    EXPECT_EQ(editor.identityId(), key);
    ASSERT_TRUE(waitUntil([&] {
        return editor.identityChoices().size() == 2 && editor.jumpChoices().size() == 2 &&
               editor.groupDropdown().entries().size() == 3;
    }));
    EXPECT_EQ(editor.identityIndex(), 1);
    EXPECT_EQ(editor.jumpIndex(), 1);
    EXPECT_EQ(editor.groupDropdown().currentIndex(), 1);
    EXPECT_EQ(editor.groupId(), g);
}

TEST_F(HostEditorTest, FailedSaveKeepsTheEditorOpenWithAMessage) {
    const qint64 g = addGroup("G");
    const qint64 id = addHost("a");
    ASSERT_TRUE(waitUntil([&] { return editor->jumpChoices().size() == 2; }));
    editor->openEdit(id);
    editor->setGroupId(g);
    runBlocking(servers.remove(id)); // the move then finds no host
    editor->setGroupId(g);
    EXPECT_FALSE(runBlocking(editor->saveAsync()));
    EXPECT_TRUE(editor->isOpen());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith("Failed to save host: ")) << messages.first().toStdString();
}

class QuickConnectTest : public HostsTest {
protected:
    QuickConnectTest() {
        controller = std::make_unique<QuickConnectController>(
            QuickConnectController::Services{services(),
                                             sessions,
                                             QPointer<ConnectionContext>(&home),
                                             [] { return false; },
                                             [this] { ++hides; },
                                             [this] { return agent; },
                                             {}});
    }
    void fill(bool useKey, const QString& label) {
        controller->openConnectDialog();
        controller->setHost(" 127.0.0.1 ");
        controller->setPort("1");
        controller->setUsername(" bob ");
        controller->setUseKey(useKey);
        if (!label.isEmpty()) {
            controller->setSaveHost(true);
            controller->setHostLabel(" " + label + " ");
        }
    }
    void connectAndWait() {
        QSignalSpy done(controller.get(), &QuickConnectController::finished);
        controller->connectNow();
        ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
        // A session still connecting when the test ends leaves its connect flow suspended for
        // good, which the leak checker reports; refused connections end within milliseconds.
        ASSERT_TRUE(waitUntil([&] {
            for (SshSession* session : sessions.sessions())
                if (session->state() == SessionState::connecting)
                    return false;
            return true;
        }));
    }

    std::unique_ptr<KnownHosts> knownHosts = KnownHosts::load(dirs.root());
    SshSessionManager sessions{knownHosts.get()};
    FakeHome home;
    int hides = 0;
    AgentSettings agent;
    std::unique_ptr<QuickConnectController> controller;
};

TEST_F(QuickConnectTest, ChecksDependOnTheMode) {
    controller->openConnectDialog();
    controller->setPort("0");
    controller->setPrivateKey("");
    EXPECT_FALSE(controller->checkedResult());
    EXPECT_EQ(controller->hostError(), "Required");
    EXPECT_EQ(controller->usernameError(), "Required");
    EXPECT_EQ(controller->portError(), "1–65535");
    EXPECT_EQ(controller->privateKeyError(), "");
    EXPECT_EQ(controller->hostLabelError(), "");

    fill(true, "");
    controller->setSaveHost(true);
    EXPECT_FALSE(controller->checkedResult());
    EXPECT_EQ(controller->privateKeyError(), "Required");
    EXPECT_EQ(controller->hostLabelError(), "Required");
}

TEST_F(QuickConnectTest, ResultOfEachMode) {
    fill(false, "");
    controller->setPassword(" pw ");
    controller->setPrivateKey("ignored");
    std::optional<ConnectResult> result = controller->checkedResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->spec.host, "127.0.0.1");
    EXPECT_EQ(result->spec.username, "bob");
    EXPECT_EQ(result->spec.port, 1);
    EXPECT_EQ(result->spec.password, QString(" pw "));
    EXPECT_FALSE(result->spec.privateKeyPem);
    EXPECT_FALSE(result->saveLabel);

    fill(true, "lab");
    controller->setPassword("ignored");
    controller->setPrivateKey("\n KEY \n");
    result = controller->checkedResult();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->spec.password);
    EXPECT_EQ(result->spec.privateKeyPem, QString("KEY"));
    EXPECT_EQ(result->spec.passphrase, std::nullopt); // an empty field passes no passphrase
    EXPECT_EQ(result->saveLabel, QString("lab"));
    EXPECT_TRUE(result->spec.jumps.empty());
    EXPECT_FALSE(result->spec.useMosh);
}

TEST_F(QuickConnectTest, EmptyPasswordSavesAHostWithoutIdentityAndConnects) {
    // The session drops its password once the refused connection fails, so it is read at the open.
    std::optional<ConnectionSpec> opened;
    QObject::connect(&sessions, &SshSessionManager::changed, [&] {
        if (!opened && sessions.sessions().size() == 1)
            opened = sessions.sessions()[0]->spec();
    });
    fill(false, "lab");
    connectAndWait();
    EXPECT_FALSE(controller->isOpen());
    const QList<Server> hosts = runBlocking(servers.getAll());
    ASSERT_EQ(hosts.size(), 1);
    EXPECT_EQ(hosts[0].label, "lab");
    EXPECT_EQ(hosts[0].host, "127.0.0.1");
    EXPECT_EQ(hosts[0].port, 1);
    EXPECT_EQ(hosts[0].username, "bob");
    EXPECT_FALSE(hosts[0].identityId);
    EXPECT_FALSE(hosts[0].groupId);
    EXPECT_FALSE(hosts[0].lastUsedAt);
    EXPECT_TRUE(runBlocking(identities.getAll()).isEmpty());
    ASSERT_EQ(sessions.sessions().size(), 1);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->password, QString(""));
    EXPECT_EQ(hides, 1);
}

TEST_F(QuickConnectTest, KeyAndPasswordIdentities) {
    fill(true, "lab");
    controller->setPrivateKey("PEM");
    controller->setPassphrase("pp");
    connectAndWait();
    Server saved = runBlocking(servers.getAll()).first();
    ASSERT_TRUE(saved.identityId);
    Identity identity = runBlocking(identities.getById(*saved.identityId));
    EXPECT_EQ(identity.label, "lab key");
    EXPECT_EQ(identity.kind, "key");
    EXPECT_EQ(identity.keyType, QString("imported"));
    EXPECT_FALSE(identity.publicKey);
    EXPECT_EQ(runBlocking(identities.readSecret(identity.id)), QString("PEM"));
    EXPECT_EQ(runBlocking(identities.readPassphrase(identity.id)), QString("pp"));

    fill(false, "pw");
    controller->setPassword("hunter2");
    connectAndWait();
    saved = runBlocking(servers.inGroup(std::nullopt)).last();
    EXPECT_EQ(saved.label, "pw");
    identity = runBlocking(identities.getById(*saved.identityId));
    EXPECT_EQ(identity.label, "pw password");
    EXPECT_EQ(identity.kind, "password");
    EXPECT_FALSE(identity.keyType);
    EXPECT_EQ(runBlocking(identities.readSecret(identity.id)), QString("hunter2"));
    EXPECT_EQ(sessions.sessions().size(), 2);
}

TEST_F(QuickConnectTest, EachSessionTakesTheAgentSettingsOfItsOpening) {
    const AgentSettings cases[] = {{true, false}, {false, true}, {false, false}};
    for (const AgentSettings& c : cases) {
        agent = c;
        fill(false, "");
        connectAndWait();
        const ConnectionSpec& opened = sessions.sessions().last()->spec();
        EXPECT_EQ(opened.useAgent, c.use);
        EXPECT_EQ(opened.forwardAgent, c.forward);
    }
}

TEST_F(QuickConnectTest, FailedSaveIsShownAndTheSessionStillOpens) {
    secrets.setFailure(QString("store locked"));
    fill(false, "lab");
    controller->setPassword("hunter2");
    connectAndWait();
    EXPECT_EQ(messages, QStringList{"Failed to save host: store locked"});
    EXPECT_TRUE(runBlocking(servers.getAll()).isEmpty());
    EXPECT_TRUE(runBlocking(identities.getAll()).isEmpty());
    EXPECT_EQ(sessions.sessions().size(), 1);
}

// The secrets are gone from the sessions once their connections fail; a reconnect makes them again.
TEST_F(QuickConnectTest, ReconnectAsksThePasswordAgainOrReadsTheSavedHost) {
    fill(false, "");
    controller->setPassword("typed");
    connectAndWait();
    fill(false, "lab");
    controller->setPassword("stored");
    connectAndWait();
    ASSERT_EQ(sessions.sessions().size(), 2);
    ASSERT_TRUE(sessions.sessions()[0]->reconnectSpec() && sessions.sessions()[1]->reconnectSpec());

    home.password = QString("retyped");
    const ConnectionSpec unsaved = runBlocking(sessions.sessions()[0]->reconnectSpec()());
    EXPECT_EQ(unsaved.password, QString("retyped"));
    EXPECT_EQ(unsaved.username, "bob");
    EXPECT_EQ(home.passwordTitles, QStringList{"Password for bob@127.0.0.1"});

    const ConnectionSpec saved = runBlocking(sessions.sessions()[1]->reconnectSpec()());
    EXPECT_EQ(saved.password, QString("stored"));
    EXPECT_EQ(home.passwordTitles.size(), 1);
}

TEST_F(QuickConnectTest, NothingHappensOnceTheHomeWindowIsGone) {
    fill(false, "lab");
    controller->setPassword("hunter2");
    home.shown = false;
    connectAndWait();
    EXPECT_TRUE(runBlocking(servers.getAll()).isEmpty());
    EXPECT_TRUE(sessions.sessions().isEmpty());
    EXPECT_EQ(hides, 0);
}

// Quick connect with an alias of ~/.ssh/config in the host field.
class QuickConnectAliasTest : public QuickConnectTest {
protected:
    QuickConnectAliasTest() {
        const QString key = dirs.root() + "/jump_key";
        write(key, "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n");
        write(dirs.root() + "/ssh_config",
              "Host web\n  HostName 127.0.0.1\n  Port 1\n  User ann\n  ProxyJump "
              "jim@jump:2\nHost jump\n  HostName 127.0.0.2\n  IdentityFile " +
                  key + "\nHost loop\n  ProxyJump loop\n");
        controller = std::make_unique<QuickConnectController>(
            QuickConnectController::Services{services(),
                                             sessions,
                                             QPointer<ConnectionContext>(&home),
                                             [] { return false; },
                                             [] {},
                                             {},
                                             [this] { return (dirs.root() + "/ssh_config").toStdString(); }});
    }
    static void write(const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    // Opens the dialog and types the alias; the file is read in the background.
    void typeAlias(const QString& alias, const QString& username = {}) {
        controller->openConnectDialog();
        controller->setHost(alias);
        controller->setUsername(username);
        ASSERT_TRUE(waitUntil([&] { return controller->checkedResult().has_value(); }));
    }
    // The spec of the session that the next connection opens.
    std::optional<ConnectionSpec> connectAndTakeSpec() {
        std::optional<ConnectionSpec> opened;
        const qsizetype before = sessions.sessions().size();
        const auto watch = QObject::connect(&sessions, &SshSessionManager::changed, [&] {
            if (!opened && sessions.sessions().size() > before)
                opened = sessions.sessions().back()->spec();
        });
        connectAndWait();
        QObject::disconnect(watch);
        return opened;
    }
};

TEST_F(QuickConnectAliasTest, AnAliasTakesAddressUserPortKeyAndJumpsFromTheFile) {
    typeAlias("web");
    controller->setPassword("pw");
    const std::optional<ConnectionSpec> spec = connectAndTakeSpec();
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->host, "127.0.0.1");
    EXPECT_EQ(spec->port, 1);
    EXPECT_EQ(spec->username, "ann");
    EXPECT_EQ(spec->password, QString("pw"));
    ASSERT_EQ(spec->jumps.size(), 1u);
    EXPECT_EQ(spec->jumps[0].host, "127.0.0.2");
    EXPECT_EQ(spec->jumps[0].port, 2);
    EXPECT_EQ(spec->jumps[0].username, "jim");
    ASSERT_TRUE(spec->jumps[0].privateKeyPem);
    EXPECT_TRUE(spec->jumps[0].privateKeyPem->contains("BEGIN OPENSSH PRIVATE KEY"));

    // A typed user name wins over the file's; a name that is no alias still needs one.
    typeAlias("web", "bob");
    EXPECT_EQ(connectAndTakeSpec()->username, "bob");
    controller->openConnectDialog();
    controller->setHost("jump.example");
    EXPECT_FALSE(controller->checkedResult());
    EXPECT_EQ(controller->usernameError(), "Required");
}

TEST_F(QuickConnectAliasTest, AnAliasThatCannotBeUsedIsAMessageAndNoSession) {
    typeAlias("loop");
    connectAndWait();
    EXPECT_EQ(messages, QStringList{"Failed to connect: loop: ProxyJump loops back to \"loop\""});
    EXPECT_TRUE(sessions.sessions().isEmpty());
}

} // namespace
} // namespace otterterm
