#include "connected_session_fixture.h"
#include "core/run_blocking.h"

#include <QTest>

namespace otterterm::test {
namespace {

// The snippet picker typing into a shell on a real sshd.
class SnippetPickerEndToEndTest : public ConnectedSessionTest {
protected:
    void addSnippet(const QString& label, const QString& command) {
        SnippetsCompanion row;
        row.label = label;
        row.command = command;
        runBlocking(providers->snippetsRepoProvider().add(row));
    }
    // Opens the picker from the top bar and clicks the named control in it.
    void pick(const QString& objectName) {
        click(item("snippets"));
        ASSERT_TRUE(clickWhenInWindow(objectName));
        ASSERT_TRUE(waitFor([&] { return item("pickerList") == nullptr; }));
    }
    bool shows(const QString& text, int milliseconds = 20000) {
        return waitFor([&] { return session->bufferText().contains(text); }, milliseconds);
    }
};

TEST_F(SnippetPickerEndToEndTest, ARowTypesTheCommandAndInsertAndRunRunsIt) {
    addSnippet("answer", "echo snippet-$((6*7))");

    // Typed only: the command waits at the prompt.
    pick("pick_answer");
    ASSERT_TRUE(shows("echo snippet-$((6*7))")) << session->bufferText().toStdString();
    EXPECT_FALSE(shows("snippet-42", 1500)) << session->bufferText().toStdString();
    // The user ends the line: it was all there.
    item("terminal")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(shows("snippet-42")) << session->bufferText().toStdString();

    // Insert and run ends the line with a line feed, never a carriage return: the remote side
    // reads the raw bytes and shows them.
    addSnippet("bytes", "ab");
    session->sendText("stty raw -echo; echo raw-$((1+1)); head -c 3 | od -An -c; stty sane", true);
    ASSERT_TRUE(shows("raw-2")) << session->bufferText().toStdString();
    pick("run_bytes");
    ASSERT_TRUE(shows(R"(a   b  \n)")) << session->bufferText().toStdString();
}

} // namespace
} // namespace otterterm::test
