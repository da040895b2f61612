// The file browser's flows on a real session: what it lists, what each action sends, and the texts
// it shows.
#include "core/images/terminal_images.h"
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "fake_file_dialogs.h"
#include "features/sftp/sftp_screen.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"
#include "test_logins.h"

#include <QFile>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace otterterm;
using otterterm::test::SshServer;
using otterterm::test::TempDir;

namespace {

// Fixture sharing one sshd across the suite while each test gets its own remote and local temp
// folders, app data folders, known-hosts store and a freshly connected session. Messages the
// screen reports through its services land in messages, and file dialogs answer from m_dialogs.
class SftpScreenTest : public ::testing::Test {
protected:
    // Started once for the whole suite and deleted in TearDownTestSuite, so every test talks to
    // the same server process through this static pointer.
    static void SetUpTestSuite() {
        server = new SshServer();
        server->start();
    }
    static void TearDownTestSuite() { delete server; }

    // The remote folder is handed to the server's login user so SFTP writes into it succeed. If
    // getpwnam finds no such account, the chown is skipped and the folder keeps its owner.
    void SetUp() override {
        if (const passwd* pw = ::getpwnam(server->user().c_str()))
            ::chown(m_remote.path().c_str(), pw->pw_uid, pw->pw_gid);
        // The known-hosts store lives under the temporary data root, so no test sees host keys
        // stored by another.
        m_knownHosts = KnownHosts::load(m_dataDirs.root());
        m_manager = std::make_unique<SshSessionManager>(m_knownHosts.get());
        // Password login with trustHostKey accepting the server's key. SetUp then waits up to 15 s
        // for the session to leave connecting and requires that it ended connected, so every test
        // starts from a live session.
        m_session = m_manager->open(test::passwordLogin(*server), test::trustHostKey, false);
        ASSERT_TRUE(test::waitUntil([&] { return m_session->state() != SessionState::connecting; }, 15000));
        ASSERT_EQ(m_session->state(), SessionState::connected);
    }

    // Builds a screen whose message callback appends to messages, then waits up to 15 s for its
    // first load to finish. A null or dead session is allowed here; those tests read the error
    // afterwards.
    std::unique_ptr<SftpScreen> openScreen(SshSession* session) {
        auto screen = std::make_unique<SftpScreen>(
            session, SftpServices{m_dialogs, [this](const QString& text) { messages << text; }});
        EXPECT_TRUE(test::waitUntil([&] { return !screen->loading(); }, 15000));
        return screen;
    }

    // Runs a flow to its end.
    void run(QCoro::Task<> flow) {
        // Set only by the wrapper coroutine below once the flow has finished; waitUntil polls it
        // for up to 60 s.
        bool done = false;
        // The flow and the flag are passed as parameters rather than captured. Coroutine
        // parameters are moved into the coroutine frame, while captures live in the lambda object,
        // a temporary that is gone by the time the suspended coroutine resumes.
        [](QCoro::Task<> flow, bool& done) -> QCoro::Task<> {
            co_await flow;
            done = true;
        }(std::move(flow), done);
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 60000));
    }

    // Names in model order, read through NameRole, so tests compare the exact listing order
    // including the ".." row.
    QStringList rows(SftpScreen& screen) {
        QStringList names;
        for (int row = 0; row < screen.entries().rowCount(); ++row)
            names << screen.entries().data(screen.entries().index(row), SftpEntryModel::NameRole).toString();
        return names;
    }

    // Yields -1 when no row has that name, because QStringList::indexOf returns -1.
    int rowOf(SftpScreen& screen, const QString& name) {
        return static_cast<int>(rows(screen).indexOf(name));
    }

    // Remote paths are joined as plain strings; the fixture folder is both the local path and the
    // path the screen lists over SFTP.
    std::string remote(const std::string& name) const { return m_remote.path() + "/" + name; }
    QString remoteDir() const { return QString::fromStdString(m_remote.path()); }

    static SshServer* server;
    test::FakeFileDialogs m_dialogs;
    QStringList messages;
    TempDir m_remote;
    TempDir m_local;
    test::TempAppDirs m_dataDirs;
    std::unique_ptr<KnownHosts> m_knownHosts;
    std::unique_ptr<SshSessionManager> m_manager;
    SshSession* m_session = nullptr;
};

SshServer* SftpScreenTest::server = nullptr;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh screen opens in the test user's home, not the fixture folder. The listing puts ".."
// first, then the folder, then the files; "A.png" lands at row 2 and its KindRole is "image".
TEST_F(SftpScreenTest, StartsInTheServersDirectoryAndMovesAroundTheTree) {
    auto screen = openScreen(m_session);
    EXPECT_EQ(screen->error(), "");
    EXPECT_TRUE(screen->actionsEnabled());
    EXPECT_EQ(screen->path().toStdString(), test::TestUser::home());
    EXPECT_EQ(screen->title(), "Files — " + m_session->title());

    ::mkdir(remote("Sub").c_str(), 0755);
    writeFile(remote("b.txt"), "b");
    writeFile(remote("A.png"), "a");
    // The folder and files were made after the screen's first load, so this reload is what makes
    // them appear.
    run(screen->openDirectory(remoteDir()));
    EXPECT_EQ(rows(*screen), (QStringList{"..", "Sub", "A.png", "b.txt"}));
    EXPECT_EQ(screen->entries().data(screen->entries().index(2), SftpEntryModel::KindRole), "image");

    screen->activate(rowOf(*screen, "Sub"));
    EXPECT_TRUE(
        test::waitUntil([&] { return screen->path() == remoteDir() + "/Sub" && !screen->loading(); }));
    EXPECT_EQ(rows(*screen), QStringList{".."});
    // Row 0 is ".."; activating it goes up to the parent, which is the fixture folder again.
    screen->activate(0);
    EXPECT_TRUE(test::waitUntil([&] { return screen->path() == remoteDir() && !screen->loading(); }));

    run(screen->openDirectory("/"));
    // The root listing has no ".." row.
    EXPECT_FALSE(rows(*screen).contains(".."));
}

// The path changes with its rows: rows clicked while another folder loads open under the folder they
// were listed in, and of two folders asked for in a row only the later one is shown.
TEST_F(SftpScreenTest, RowsShownWhileAFolderLoadsActOnTheirOwnFolder) {
    ::mkdir(remote("One").c_str(), 0755);
    ::mkdir(remote("Two").c_str(), 0755);
    auto screen = openScreen(m_session);
    run(screen->openDirectory(remoteDir()));
    QStringList shownPaths;
    // Records the path at every change signal, so a path that was shown even briefly would show up
    // here.
    QObject::connect(screen.get(), &SftpScreen::changed, [&] { shownPaths << screen->path(); });

    // Activating "One" starts a load but keeps the old path and rows on screen. The next rowOf
    // therefore still finds "Two" in the fixture folder's listing, and only the later request,
    // "Two", ends up shown.
    screen->activate(rowOf(*screen, "One"));
    EXPECT_TRUE(screen->loading());
    EXPECT_EQ(screen->path().toStdString(), m_remote.path());
    screen->activate(rowOf(*screen, "Two"));
    ASSERT_TRUE(test::waitUntil([&] { return !screen->loading(); }));
    EXPECT_EQ(screen->error(), "");
    EXPECT_EQ(screen->path().toStdString(), remote("Two"));
    EXPECT_EQ(rows(*screen), QStringList{".."});
    EXPECT_FALSE(shownPaths.contains(remoteDir() + "/One")) << shownPaths.join(' ').toStdString();
}

TEST_F(SftpScreenTest, AFailedLoadKeepsThePathForRetry) {
    auto screen = openScreen(m_session);
    // The folder does not exist yet, so the load fails. Creating it afterwards and calling retry
    // reloads the same kept path, which clears the error.
    run(screen->openDirectory(remoteDir() + "/later"));
    EXPECT_EQ(screen->error(), "No such file");
    EXPECT_EQ(screen->path(), remoteDir() + "/later");
    ::mkdir(remote("later").c_str(), 0755);
    screen->retry();
    EXPECT_TRUE(test::waitUntil([&] { return screen->error().isEmpty() && !screen->loading(); }));
}

TEST_F(SftpScreenTest, ANotConnectedSessionShowsWhyAndRetries) {
    // Disposing the session first makes the screen show the not-connected error and disable its
    // actions. A null session gives the same text.
    m_session->dispose();
    auto screen = openScreen(m_session);
    EXPECT_EQ(screen->error(), "Session is not connected");
    EXPECT_FALSE(screen->actionsEnabled());
    auto none = openScreen(nullptr);
    EXPECT_EQ(none->error(), "Session is not connected");
}

TEST_F(SftpScreenTest, NewFolderRenameAndDeleteWithTheirMessages) {
    auto screen = openScreen(m_session);
    run(screen->openDirectory(remoteDir()));

    screen->newFolder();
    ASSERT_TRUE(screen->textPrompt().isOpen());
    EXPECT_EQ(screen->textPrompt().title(), "New folder");
    EXPECT_EQ(screen->textPrompt().fieldLabel(), "Folder name");
    // Padding around the name is trimmed, so the folder is created as "made".
    screen->textPrompt().setText("  made  ");
    screen->textPrompt().submit();
    EXPECT_TRUE(test::waitUntil([&] { return rows(*screen).contains("made"); }));
    // A file inside makes the folder non-empty, which makes the first delete below fail.
    writeFile(remote("made/inside"), "x");

    // Unchanged and empty names send nothing; a new one renames.
    for (const QString& answer : {QString("made"), QString("   ")}) {
        screen->rename(rowOf(*screen, "made"));
        EXPECT_EQ(screen->textPrompt().title(), "Rename");
        EXPECT_EQ(screen->textPrompt().text(), "made");
        screen->textPrompt().setText(answer);
        screen->textPrompt().submit();
    }
    screen->rename(rowOf(*screen, "made"));
    screen->textPrompt().setText("kept");
    screen->textPrompt().submit();
    EXPECT_TRUE(test::waitUntil([&] { return rows(*screen).contains("kept"); }));
    EXPECT_FALSE(rows(*screen).contains("made"));

    // The confirm prompt is answered yes, but the server refuses to delete a non-empty folder and
    // answers "Failure", which the screen reports as a message.
    screen->remove(rowOf(*screen, "kept"));
    EXPECT_EQ(screen->confirmPrompt().title(), "Delete kept?");
    EXPECT_EQ(screen->confirmPrompt().text(), "This cannot be undone.");
    EXPECT_EQ(screen->confirmPrompt().confirmLabel(), "Delete");
    screen->confirmPrompt().answer(true);
    EXPECT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.takeFirst(), "Failed to delete: Failure");

    ::unlink(remote("kept/inside").c_str());
    screen->remove(rowOf(*screen, "kept"));
    screen->confirmPrompt().answer(true);
    EXPECT_TRUE(test::waitUntil([&] { return !rows(*screen).contains("kept"); }));

    // Creating a folder under /sys is refused by the remote system; the SFTP error text follows
    // the screen's prefix.
    run(screen->openDirectory("/sys"));
    screen->newFolder();
    screen->textPrompt().setText("otterterm-test");
    screen->textPrompt().submit();
    EXPECT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.takeFirst(), "Failed to create folder: Permission denied");

    run(screen->openDirectory(remoteDir()));
    screen->rename(rowOf(*screen, ".."));
    EXPECT_FALSE(screen->textPrompt().isOpen()); // ".." has no menu
}

TEST_F(SftpScreenTest, UploadsAndDownloadsUnderTheProgressDialog) {
    auto screen = openScreen(m_session);
    run(screen->openDirectory(remoteDir()));
    // Just over 5 MiB, with a size that is not a round number of kibibytes, so the byte-for-byte
    // comparison also covers a partial final piece.
    const std::string bytes(5 * 1024 * 1024 + 3, 'q');
    const std::string local = m_local.path() + "/up.bin";
    writeFile(local, bytes);

    double lastFraction = -1;
    bool opened = false;
    // opened records whether the progress dialog was ever shown. lastFraction keeps the last
    // fraction reported while it was open, which must reach exactly 1.0 before it closes.
    QObject::connect(screen.get(), &SftpScreen::progressChanged, [&] {
        opened = opened || screen->progressOpen();
        if (screen->progressOpen())
            lastFraction = screen->progressFraction();
    });
    // The fake dialog returns nextPath for the next question and records the question in asked,
    // e.g. "open Upload file".
    m_dialogs.nextPath = QString::fromStdString(local);
    screen->upload();
    EXPECT_TRUE(test::waitUntil([&] { return rows(*screen).contains("up.bin") && !screen->progressOpen(); }));
    EXPECT_EQ(m_dialogs.asked.last(), "open Upload file");
    EXPECT_TRUE(opened);
    EXPECT_EQ(lastFraction, 1.0);
    EXPECT_EQ(test::readFile(remote("up.bin")), bytes);

    const QString saved = QString::fromStdString(m_local.path() + "/down.bin");
    m_dialogs.nextPath = saved;
    screen->download(rowOf(*screen, "up.bin"));
    EXPECT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(m_dialogs.asked.last(), "save Save file up.bin");
    // The download reports its destination as a message, and the saved bytes must match the
    // uploaded ones.
    EXPECT_EQ(messages.takeFirst(), "Saved to " + saved);
    EXPECT_EQ(test::readFile(saved.toStdString()), bytes);

    // Dropped files go up one after the other.
    writeFile(m_local.path() + "/d1", "1");
    writeFile(m_local.path() + "/d2", "2");
    screen->uploadUrls({QUrl::fromLocalFile(QString::fromStdString(m_local.path() + "/d1")),
                        QUrl::fromLocalFile(QString::fromStdString(m_local.path() + "/d2"))});
    EXPECT_TRUE(
        test::waitUntil([&] { return rows(*screen).contains("d2") && rows(*screen).contains("d1"); }));
}

TEST_F(SftpScreenTest, FailedAndCancelledTransfersSaySoAndReload) {
    auto screen = openScreen(m_session);
    run(screen->openDirectory(remoteDir()));
    const std::string local = m_local.path() + "/big";
    // 96 MiB, large enough that progress is reported several times before the transfer ends, so
    // the handler below gets a chance to cancel partway.
    writeFile(local, std::string(96 * 1024 * 1024, 'z'));

    QObject::connect(screen.get(), &SftpScreen::progressChanged, [&] {
        // The handler can fire more than once after the cancel request; each firing above 0.3
        // calls cancelTransfer again.
        if (screen->progressFraction() > 0.3)
            screen->cancelTransfer();
    });
    run(screen->uploadFiles({QString::fromStdString(local)}));
    EXPECT_EQ(messages, QStringList{"Transfer cancelled"});
    EXPECT_TRUE(rows(*screen).contains("big")); // the part sent stays, and the listing shows it
    messages.clear();

    // The save dialog answers with a path whose parent folder does not exist, so writing the
    // download fails locally and the failure text names that path and the system error.
    m_dialogs.nextPath = QString::fromStdString(m_local.path() + "/missing-dir/x");
    writeFile(remote("small"), "s");
    // A refresh is needed because "small" was written after the last listing.
    run(screen->refresh());
    screen->download(rowOf(*screen, "small"));
    EXPECT_TRUE(test::waitUntil([&] { return !messages.isEmpty() && !screen->progressOpen(); }));
    EXPECT_EQ(messages.first().toStdString(), "Transfer failed: Cannot write " + m_local.path() +
                                                  "/missing-dir/x: No such file or directory");
}

TEST_F(SftpScreenTest, PreviewsImagesIntoTheSessionsImages) {
    // The size the preview accepts; "edge.png" is truncated to exactly this size and "huge.png" to
    // one byte more.
    constexpr off_t kLimit = 25165824;
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the picture";
    writeFile(remote("pic.png"), png);
    writeFile(remote("notes.png"), "just text");
    writeFile(remote("huge.png"), png);
    ::truncate(remote("huge.png").c_str(), kLimit + 1);
    writeFile(remote("edge.png"), png);
    ::truncate(remote("edge.png").c_str(), kLimit);
    // Listed at its small size, then grown past the limit after the listing, so the listed size
    // passes the check before the transfer and only the read itself finds the extra bytes.
    writeFile(remote("grows.png"), png);

    auto screen = openScreen(m_session);
    run(screen->openDirectory(remoteDir()));
    QList<int> shown;
    QStringList titles;
    // Collects the image indexes the screen announces; titles collects each distinct progress
    // title while the dialog is open.
    QObject::connect(screen.get(), &SftpScreen::imageAdded, [&](int index) { shown << index; });
    QObject::connect(screen.get(), &SftpScreen::progressChanged, [&] {
        if (screen->progressOpen() && !titles.contains(screen->progressTitle()))
            titles << screen->progressTitle();
    });
    SessionImages& images = *m_session->images();

    // A click on an image name previews it: the bytes as read, named, from SFTP, shown at once.
    screen->activate(rowOf(*screen, "pic.png"));
    ASSERT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QList<int>{0});
    EXPECT_EQ(titles, QStringList{"Opening pic.png"});
    ASSERT_EQ(images.images().size(), 1);
    const TerminalImage first = images.images().first();
    EXPECT_EQ(first.bytes.toStdString(), png);
    EXPECT_EQ(first.format, ImageFormat::png);
    EXPECT_EQ(first.origin, ImageOrigin::sftp);
    EXPECT_EQ(first.name, QString("pic.png"));

    // A file listed at the limit is read; one byte more is refused before any transfer.
    screen->view(rowOf(*screen, "edge.png"));
    ASSERT_TRUE(test::waitUntil([&] { return shown.size() == 2; }, 60000));
    EXPECT_EQ(images.images().last().bytes.size(), kLimit);
    titles.clear();
    // The refusal is checked without waiting: the message is already there when view returns, and
    // no progress title was ever shown.
    screen->view(rowOf(*screen, "huge.png"));
    EXPECT_EQ(messages.takeFirst(), "huge.png is too large to preview — use Download instead.");
    EXPECT_TRUE(titles.isEmpty());

    screen->view(rowOf(*screen, "notes.png"));
    EXPECT_TRUE(test::waitUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.takeFirst(), "notes.png is not an image we can display.");

    // The cap holds against the file growing after it was listed.
    ::truncate(remote("grows.png").c_str(), kLimit + 4096);
    screen->view(rowOf(*screen, "grows.png"));
    EXPECT_TRUE(test::waitUntil([&] { return !messages.isEmpty() && !screen->progressOpen(); }, 60000));
    EXPECT_EQ(messages.takeFirst(), "Transfer failed: file is larger than its reported size");
    // The failed read added no image, so only "pic.png" and "edge.png" were kept.
    EXPECT_EQ(shown.size(), 2);
}

} // namespace
