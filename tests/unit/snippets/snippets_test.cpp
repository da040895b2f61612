/*
 * Tests snippet field checks, SnippetEditor and SnippetListModel against the repositories from
 * TestRepos. checkSnippetFields is driven by a parameter table. The feature tests change snippets
 * through the editor or the repo, then wait for the list, which is fed from the same snippets
 * repo, to show the change later. Both list and editor report errors into one messages list.
 */
#include "core/run_blocking.h"
#include "features/snippets/snippet_editor.h"
#include "features/snippets/snippet_list_model.h"
#include "test_repos.h"

#include <gtest/gtest.h>

namespace otterterm {
namespace {

using test::waitUntil;

// name becomes the suffix of each generated test's name.
struct FieldCase {
    const char* name;
    QString label;
    QString command;
    QString labelError;
    QString commandError;
    std::optional<QString> storedLabel; // none: nothing is stored
    QString storedCommand;
};

class SnippetFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SnippetFields, AreCheckedOnSave) {
    const FieldCase& c = GetParam();
    const SnippetCheck check = checkSnippetFields(c.label, c.command);
    EXPECT_EQ(check.labelError, c.labelError);
    EXPECT_EQ(check.commandError, c.commandError);
    ASSERT_EQ(check.row.has_value(), c.storedLabel.has_value());
    if (check.row) {
        EXPECT_EQ(check.row->label, c.storedLabel);
        EXPECT_EQ(check.row->command, c.storedCommand);
    }
}

// The label is trimmed, while the command is stored exactly as typed. A blank label or command,
// including " \n ", is "Required", and any error means no row.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnippetFields,
    ::testing::Values(FieldCase{"both_filled", "logs", "tail -f log", "", "", "logs", "tail -f log"},
                      FieldCase{"label_trimmed_command_kept", "  logs \t", "  tail -f log \n", "", "", "logs",
                                "  tail -f log \n"},
                      FieldCase{"multi_line_command_kept", "two", "cd /tmp\nls", "", "", "two",
                                "cd /tmp\nls"},
                      FieldCase{"empty_command", "logs", "", "", "Required", std::nullopt, ""},
                      FieldCase{"blank_label", "   ", "ls", "Required", "", std::nullopt, ""},
                      FieldCase{"both_blank", "", " \n ", "Required", "Required", std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class SnippetsFeatureTest : public ::testing::Test, protected test::TestRepos {
protected:
    QStringList labels() const {
        QStringList out;
        for (const Snippet& s : list.snippets())
            out << s.label;
        return out;
    }

    QStringList messages;
    // Both take the messages callback, so messages is declared above them.
    SnippetListModel list{snippets, [this](const QString& text) { messages << text; }};
    SnippetEditor editor{snippets, [this](const QString& text) { messages << text; }};
};

TEST_F(SnippetsFeatureTest, SavingANewSnippetAndEditingItStoresWhatTheDialogHolds) {
    // The list loads on construction; the empty count is only meaningful after loading ends.
    ASSERT_TRUE(waitUntil([&] { return !list.loading(); }));
    EXPECT_EQ(list.count(), 0);

    editor.openNew();
    EXPECT_EQ(editor.title(), "New snippet");
    editor.setLabel("  disk ");
    editor.save(); // no command yet: stays open, nothing stored
    EXPECT_TRUE(editor.isOpen());
    EXPECT_EQ(editor.commandError(), "Required");
    editor.setCommand(" df -h ");
    editor.save();
    EXPECT_FALSE(editor.isOpen());
    ASSERT_TRUE(waitUntil([&] { return list.count() == 1; }));
    EXPECT_EQ(list.snippets()[0].label, "disk");
    // The editor keeps the command's surrounding spaces, as checkSnippetFields does.
    EXPECT_EQ(list.snippets()[0].command, " df -h ");

    // list.edit passes the chosen snippet to onEdit, which here opens the editor.
    list.onEdit = [&](const Snippet& s) { editor.showSnippetEditDialog(s); };
    list.edit(0);
    EXPECT_EQ(editor.title(), "Edit snippet");
    EXPECT_EQ(editor.label(), "disk");
    EXPECT_EQ(editor.commandError(), ""); // the last dialog's checks are gone
    editor.setCommand("du -sh .");
    editor.save();
    // Editing replaces the stored snippet, so the count stays at one.
    ASSERT_TRUE(waitUntil([&] { return list.count() == 1 && list.snippets()[0].command == "du -sh ."; }));

    // Cancel stores nothing.
    editor.openNew();
    editor.setLabel("x");
    editor.setCommand("y");
    editor.cancel();
    runBlocking(snippets.getAll());
    EXPECT_EQ(runBlocking(snippets.getAll()).size(), 1);
    // Neither a successful save nor a cancel produces a message.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SnippetsFeatureTest, TheListIsInLabelOrderAndDeletingTheLastEmptiesIt) {
    // Added in non-sorted order directly through the repo; the list shows them sorted by label.
    for (const char* label : {"b", "a", "c"}) {
        SnippetsCompanion row;
        row.label = label;
        row.command = "true";
        runBlocking(snippets.add(row));
    }
    ASSERT_TRUE(waitUntil([&] {
        return labels() == QStringList{"a", "b", "c"};
    })) << labels().join(",").toStdString();
    EXPECT_EQ(list.data(list.index(0), SnippetListModel::CommandRole).toString(), "true");

    // Rows are indexed in label order, so row 1 is "b".
    list.remove(1);
    ASSERT_TRUE(waitUntil([&] { return labels() == QStringList{"a", "c"}; }));
    list.remove(0);
    // Both calls are made without waiting; the final count of zero shows that row 1 still meant
    // "c" when the second call was made.
    list.remove(1);
    ASSERT_TRUE(waitUntil([&] { return list.count() == 0; }));
    EXPECT_EQ(SnippetListModel::emptyText(), "No snippets yet.\nSave commands you use often.");
}

TEST_F(SnippetsFeatureTest, AListThatCannotLoadSaysWhy) {
    // Dropping the table makes every later load fail; the new model is built afterwards so its
    // first load hits the failure.
    database.run([](db::SqliteConnection& c) { c.exec("DROP TABLE snippets"); }).waitForFinished();
    SnippetListModel broken(snippets, [](const QString&) {});
    ASSERT_TRUE(waitUntil([&] { return !broken.loading(); }));
    EXPECT_TRUE(broken.errorText().startsWith("Failed to load: ")) << broken.errorText().toStdString();
    EXPECT_EQ(broken.count(), 0);
}

} // namespace
} // namespace otterterm
