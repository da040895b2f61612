/*
 * Tests how a terminal session's text is named and saved to a file. The fixture builds an
 * SshSession that never connects and writes text into its terminal. It drives an OutputSaver
 * through FakeFileDialogs, with a message callback that collects into a list, and runBlocking
 * waits for each save coroutine to finish. The checks cover the suggested file name, the dialog
 * request, the saved bytes, and the messages shown on cancel and on failure.
 */
#include "core/run_blocking.h"
#include "core/ssh_session.h"
#include "fake_file_dialogs.h"
#include "features/terminal/output_saver.h"
#include "temp_app_dirs.h"

#include <QFile>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

// Every character other than a letter, digit, '@', '.' or '-' becomes one '_'. So "web (prod)"
// gives "web__prod_", and the 870 milliseconds are left out of the timestamp.
TEST(SessionOutputFileName, ReplacesAllButLettersDigitsAtDotAndHyphen) {
    const QDateTime at(QDate(2026, 12, 13), QTime(14, 42, 9, 870));
    EXPECT_EQ(sessionOutputFileName("web (prod)", at), "otterterm-web__prod_-2026-12-13T14-42-09.txt");
    EXPECT_EQ(sessionOutputFileName("ops@db-1.example.com (mosh)", at),
              "otterterm-ops@db-1.example.com__mosh_-2026-12-13T14-42-09.txt");
    // Non-ASCII letters are replaced too: in "a/b:c\\d ü" the slash, colon, backslash, space and
    // 'ü' each become '_', giving "a_b_c_d__".
    EXPECT_EQ(sessionOutputFileName("a/b:c\\d ü", QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5))),
              "otterterm-a_b_c_d__-2027-01-02T03-04-05.txt");
}

// A session that never connects, with text written into its terminal.
class OutputSaverTest : public ::testing::Test {
protected:
    OutputSaverTest() {
        ConnectionSpec spec;
        spec.host = "web";
        spec.username = "ops";
        session = std::make_unique<SshSession>(spec, false);
        session->writeToTerminal("first line\r\n");
        // 100 characters: soft-wrapped over two rows of the 80-column terminal, saved as one line.
        session->writeToTerminal(std::string(100, 'x') + "\r\nlast ü");
    }

    test::TempAppDirs dirs;
    test::FakeFileDialogs files;
    QStringList messages;
    // The saver takes files and messages, so both are declared above it and are constructed first.
    OutputSaver saver{files, [this](const QString& text) { messages << text; }};
    std::unique_ptr<SshSession> session;
};

TEST_F(OutputSaverTest, WritesTheBufferTextAsUtf8AndSaysWhere) {
    // A longer file is written there first, so the byte-for-byte check below proves the save
    // truncates instead of overwriting in place.
    const QString path = dirs.root() + "/out.txt";
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer file that is replaced as a whole");
    old.close();

    // The fake dialog returns nextPath as the chosen file; an empty optional acts as a cancelled
    // dialog.
    files.nextPath = path;
    runBlocking(saver.save(*session));
    ASSERT_EQ(files.asked.size(), 1);
    // The request reads "save", the title, the suggested name and the filter. The name "ops@web"
    // comes from the spec's username and host.
    EXPECT_TRUE(files.asked[0].startsWith("save Save session output otterterm-ops@web-"))
        << files.asked[0].toStdString();
    EXPECT_TRUE(files.asked[0].endsWith(".txt *.txt")) << files.asked[0].toStdString();
    EXPECT_EQ(messages, QStringList{"Saved to " + path});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    // The CRLF pairs become plain "\n", the two wrapped rows of 'x' come back as one line, "ü" is
    // written as two UTF-8 bytes, and a newline ends the last line.
    EXPECT_TRUE(text.startsWith("first line\n" + QByteArray(100, 'x') + "\nlast \xc3\xbc\n"))
        << text.toStdString();
    // The whole file must equal bufferText() in UTF-8, so anything after the checked prefix comes
    // from the buffer text as well.
    EXPECT_EQ(text, session->bufferText().toUtf8());
}

TEST_F(OutputSaverTest, CancellingSavesNothingAndAFailureIsShown) {
    // A cancelled dialog writes nothing and shows no message.
    files.nextPath.reset();
    runBlocking(saver.save(*session));
    EXPECT_TRUE(messages.isEmpty());

    // The folder does not exist, so opening the file fails and the error text is shown with its
    // prefix.
    files.nextPath = dirs.root() + "/no such folder/out.txt";
    runBlocking(saver.save(*session));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Failed to save output: Cannot write ")) << messages[0].toStdString();
}

} // namespace
} // namespace otterterm
