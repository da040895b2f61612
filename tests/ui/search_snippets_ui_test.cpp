/*
 * UI tests of the terminal's output search bar and of the snippets sidebar, dialog, page and
 * picker. Both fixtures start from a session whose connection was refused, so the terminal holds
 * only what writeToTerminal puts there, and the search counts follow from the test's own text. The
 * snippets fixture adds rows straight through the repository, blocking until each add finishes. It
 * reads the sidebar back through its visible label items. Steps run in order and each waits on the
 * UI state the previous step left.
 */
#include "core/run_blocking.h"
#include "screen_fixture.h"

#include <QTest>

namespace otterterm::test {
namespace {

// The home window with one session whose connection failed (nothing listens on its port), so its
// terminal holds only what the test writes into it.
class OutputSearchUiTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        session = openDisconnectedSession();
        // Opening a session shows its terminal view, and the tests need that view before they
        // write anything.
        ASSERT_EQ(session->state(), SessionState::disconnected);
        ASSERT_TRUE(waitFor([&] { return item("terminal") != nullptr; }));
        terminal = item("terminal");
    }
    // Terminal lines on screen now: [top, top + rows).
    int topLine() const {
        // At the bottom of the scrollback both properties are equal and the top line is 0; with
        // 300 lines of history scrolled fully up, 0 minus 300 gives -300, the oldest line, which
        // matches the -history used below.
        return terminal->property("scrollOffset").toInt() - terminal->property("maxScrollOffset").toInt();
    }
    int rows() const { return session->terminal().rows(); }
    // True only when every line from first to last is on screen.
    bool onScreen(int first, int last) const { return first >= topLine() && last < topLine() + rows(); }
    void openSearch() {
        QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        // Ctrl+Shift+F opens the bar; the wait ends only when the search field has the focus, so
        // typing goes into it.
        ASSERT_TRUE(waitFor([&] { return item("searchField") && item("searchField")->hasActiveFocus(); }));
    }

    SshSession* session = nullptr;
    QQuickItem* terminal = nullptr;
};

TEST_F(OutputSearchUiTest, TheBarOpensStepsAroundTheHitsAndGivesTheFocusBack) {
    // "failure" occurs four times ignoring case, and twice in exactly that case: once in the first
    // line and once at the end of the second.
    session->writeToTerminal("one failure\r\ntwo FAILURE failure\r\nthree Failure\r\n");
    terminal->forceActiveFocus();
    EXPECT_EQ(item("searchBar"), nullptr);

    openSearch();
    EXPECT_TRUE(session->searchOpen());
    EXPECT_EQ(item("searchField")->property("placeholderText").toString(), "Search output…");
    EXPECT_EQ(text("searchCounter"), "0/0");

    typeText("failure");
    // Typing alone already selects the first hit.
    EXPECT_EQ(text("searchCounter"), "1/4");
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(text("searchCounter"), "2/4");
    QTest::keyClick(window(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(window(), Qt::Key_Return, Qt::ShiftModifier);
    // Trace: 2/4, then Shift+Return gives 1/4, then Shift+Return again wraps to 4/4.
    EXPECT_EQ(text("searchCounter"), "4/4"); // back past the first: the last
    QTest::qWait(20); // offscreen, a click right behind key events is now and then lost
    click(item("nextMatch"));
    // Next from the last hit wraps to the first.
    EXPECT_EQ(text("searchCounter"), "1/4");
    click(item("previousMatch"));
    EXPECT_EQ(text("searchCounter"), "4/4");

    click(item("matchCase"));
    EXPECT_TRUE(item("matchCase")->property("checked").toBool());
    // With match case on, only the two lowercase hits remain and the first one becomes current.
    EXPECT_EQ(text("searchCounter"), "1/2");
    click(item("matchCase"));
    // Turning match case off again restores all four hits and starts from the first.
    EXPECT_EQ(text("searchCounter"), "1/4");

    item("searchField")->forceActiveFocus();
    // Escape in the field hides the bar and hands the focus back to the terminal.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_FALSE(session->searchOpen());
    EXPECT_EQ(item("searchBar"), nullptr);
    EXPECT_TRUE(terminal->hasActiveFocus());

    // The search is kept while the bar is hidden; the top bar's button brings it back.
    click(item("searchOutput"));
    ASSERT_TRUE(waitFor([&] { return item("searchField") && item("searchField")->hasActiveFocus(); }));
    // The query and the current hit survive hiding the bar.
    EXPECT_EQ(text("searchField"), "failure");
    EXPECT_EQ(text("searchCounter"), "1/4");
    click(item("closeSearch"));
    EXPECT_TRUE(terminal->hasActiveFocus());
}

TEST_F(OutputSearchUiTest, TheCurrentHitsWholeLineIsScrolledIntoView) {
    const int cols = session->terminal().cols();
    // A wrapped line at the top of the history, the hit on its second row, then 300 more lines.
    session->writeToTerminal(std::string(std::size_t(cols) + 5, '-') + "needle\r\n");
    for (int i = 0; i < 300; ++i)
        session->writeToTerminal("filler " + std::to_string(i) + "\r\n");
    session->writeToTerminal("needle at the end");
    const int history = session->terminal().historySize();
    // The history must be longer than 300 minus the visible rows, so the wrapped line has scrolled
    // off the screen and the search has to scroll back to it.
    ASSERT_GT(history, 300 - rows());
    openSearch();

    typeText("needle");
    EXPECT_EQ(text("searchCounter"), "1/2");
    // Both rows of the wrapped line must be visible, not only the row that holds the hit.
    EXPECT_TRUE(onScreen(-history, -history + 1)) << "top " << topLine();

    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(text("searchCounter"), "2/2");
    // The second hit is on the last line, where the cursor stands.
    EXPECT_TRUE(onScreen(session->terminal().cursorY(), session->terminal().cursorY()))
        << "top " << topLine();

    // An empty query finds nothing and leaves the view where it is.
    QTest::keyClick(window(), Qt::Key_Return);
    const int top = topLine();
    // Ctrl+A selects the whole query, so Backspace empties it.
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Backspace);
    EXPECT_EQ(text("searchCounter"), "0/0");
    EXPECT_EQ(topLine(), top);
}

class SnippetsUiTest : public OutputSearchUiTest {
protected:
    void addSnippet(const QString& label, const QString& command) {
        // The label and command are filled in and the other fields of the row are left at their
        // defaults.
        SnippetsCompanion row;
        row.label = label;
        row.command = command;
        // runBlocking waits until the row is stored before the test goes on.
        runBlocking(providers->snippetsRepoProvider().add(row));
    }
    QStringList sidebarLabels() {
        QStringList out;
        // Only label items inside the sidebar's snippets list are read, and only visible ones, in
        // walk order.
        for (QQuickItem* label : items("snippetLabel", item("sidebarSnippets")))
            if (label->isVisible())
                out << label->property("text").toString();
        return out;
    }
};

TEST_F(SnippetsUiTest, TheSidebarListsSnippetsByLabelAndShowsWhenThereAreNone) {
    // The third sidebar tab shows the snippets list.
    click(item("sidebarTab_2"));
    ASSERT_TRUE(waitFor([&] { return item("snippetsEmpty", item("sidebarSnippets")) != nullptr; }));
    EXPECT_EQ(text("snippetsEmpty"), "No snippets yet.\nSave commands you use often.");

    addSnippet("zeta", "echo z");
    addSnippet("Alpha", "echo A");
    addSnippet("beta", "echo b\necho c");
    ASSERT_TRUE(waitFor([&] { return sidebarLabels().size() == 3; }));
    // The rows were added as zeta, Alpha, beta and are listed sorted by label.
    EXPECT_EQ(sidebarLabels(), (QStringList{"Alpha", "beta", "zeta"}));
    EXPECT_EQ(item("snippetsEmpty"), nullptr);

    for (const QString& label : QStringList{"Alpha", "beta", "zeta"})
        click(item("snippetDelete_" + label));
    ASSERT_TRUE(waitFor([&] { return item("snippetsEmpty", item("sidebarSnippets")) != nullptr; }));
}

TEST_F(SnippetsUiTest, TheDialogChecksItsFieldsAndAClickOnARowEditsIt) {
    click(item("sidebarTab_2"));
    click(item("sidebarAdd"));
    ASSERT_TRUE(waitFor([&] { return item("snippetSave") != nullptr; }));
    EXPECT_EQ(text("snippetDialogTitle"), "New snippet");
    // The label is padded with spaces; the stored label and the row's objectName show it trimmed
    // to "uptime".
    typeInto("snippetLabelInput", "  uptime  ");
    click(item("snippetSave"));
    // A blank command is refused with an error and the dialog stays open.
    EXPECT_EQ(text("snippetCommandError"), "Required");
    ASSERT_NE(item("snippetSave"), nullptr); // still open

    item("snippetCommandInput")->forceActiveFocus();
    typeText("uptime -p");
    click(item("snippetSave"));
    ASSERT_TRUE(waitFor([&] { return item("snippet_uptime") != nullptr && item("snippetSave") == nullptr; }));

    click(item("snippet_uptime"));
    ASSERT_TRUE(waitFor([&] { return item("snippetSave") != nullptr; }));
    // A click on a row opens the same dialog in edit mode, filled from the row.
    EXPECT_EQ(text("snippetDialogTitle"), "Edit snippet");
    EXPECT_EQ(text("snippetLabelInput"), "uptime");
    EXPECT_EQ(text("snippetCommandInput"), "uptime -p");
    click(item("snippetCancel"));
    ASSERT_TRUE(waitFor([&] { return item("snippetSave") == nullptr; }));
}

TEST_F(SnippetsUiTest, TheListWorksFromTheKeyboard) {
    addSnippet("first", "echo 1");
    addSnippet("second", "echo 2");
    click(item("sidebarTab_2"));
    ASSERT_TRUE(waitFor([&] { return item("snippet_second") != nullptr; }));
    QQuickItem* list = item("snippetsList");
    list->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Down);
    // Down moves the current row from the first snippet to the second.
    EXPECT_EQ(list->property("currentIndex").toInt(), 1);
    EXPECT_TRUE(menuKeysOpen(list, "editSnippet"));
    list->forceActiveFocus();
    // The menu check took the focus, so it is given back to the list before Return opens the
    // current row in the editor.
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return text("snippetLabelInput") == "second"; }));
    click(item("snippetCancel"));
}

TEST_F(SnippetsUiTest, AnEmptyPickerLeadsToTheSnippetsPageWhereTheFirstSnippetIsMade) {
    click(item("snippets"));
    ASSERT_TRUE(waitFor([&] { return item("pickerCreateFirst") != nullptr; }));
    EXPECT_EQ(text("pickerCreateFirst"), "No snippets yet — create one");
    // The picker slides in, so the click waits until the entry lies wholly inside the window.
    ASSERT_TRUE(clickWhenInWindow("pickerCreateFirst"));
    // Clicks during a page move are ignored, so the test waits until the pages are idle.
    ASSERT_TRUE(waitFor([&] { return item("snippetsPageAdd") != nullptr && !pagesBusy(); }));
    EXPECT_EQ(item("pickerCreateFirst"), nullptr);

    click(item("snippetsPageAdd"));
    ASSERT_TRUE(waitFor([&] { return item("snippetSave") != nullptr; }));
    typeInto("snippetLabelInput", "first");
    item("snippetCommandInput")->forceActiveFocus();
    typeText("ls");
    click(item("snippetSave"));
    ASSERT_TRUE(waitFor([&] { return item("snippet_first") != nullptr; }));
    // The sidebar's list has it too.
    EXPECT_EQ(items("snippet_first").size(), 2);
}

} // namespace
} // namespace otterterm::test
