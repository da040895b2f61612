// Inline images through a real sshd: the session types the otter-img function into the shell, the
// shell sends files back as image sequences, and the session keeps them or says why it did not.
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"
#include "test_logins.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace otterterm;
using otterterm::test::SshServer;
using otterterm::test::TempDir;

namespace {

bool waitUntil(const auto& done, int timeoutMs = 30000) {
    return test::waitUntil(done, timeoutMs);
}

QByteArray pngFile() {
    QImage image(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 5, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class InlineImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new SshServer();
        server->start();
    }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override {
        // The remote shell runs as the test user, so the files must be readable by everyone.
        ::chmod(m_files.path().c_str(), 0755);
        m_knownHosts = KnownHosts::load(m_dataDirs.root());
        m_manager = std::make_unique<SshSessionManager>(m_knownHosts.get());
        m_session = m_manager->open(test::passwordLogin(*server), test::trustHostKey, true);
        ASSERT_TRUE(waitUntil([&] { return m_session->state() != SessionState::connecting; }, 60000));
        ASSERT_EQ(m_session->state(), SessionState::connected);
    }

    std::string writeFile(const std::string& name, const QByteArray& bytes) {
        const std::string path = m_files.path() + "/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        ::chmod(path.c_str(), 0644);
        return path;
    }

    // Runs a command and waits for the marker it echoes at the end.
    bool run(const std::string& command, const QString& marker) {
        m_session->sendText(QString::fromStdString(command + "; echo " + marker.toStdString()), true);
        // The marker shows twice: in the echoed command and in its output on a line of its own.
        // A limit for a hung shell: on a loaded machine its start and the helper take seconds.
        return waitUntil(
            [&] { return m_session->bufferText().contains(QLatin1Char('\n') + marker + QLatin1Char('\n')); },
            60000);
    }

    QString text() const { return m_session->bufferText(); }

    static SshServer* server;
    TempDir m_files;
    test::TempAppDirs m_dataDirs;
    std::unique_ptr<KnownHosts> m_knownHosts;
    std::unique_ptr<SshSessionManager> m_manager;
    SshSession* m_session = nullptr;
};

SshServer* InlineImageTest::server = nullptr;

TEST_F(InlineImageTest, OtterImgSendsAPngThatArrivesByteForByte) {
    const QByteArray png = pngFile();
    const std::string path = writeFile("cat.png", png);
    QSignalSpy changed(m_session->images(), &SessionImages::changed);
    ASSERT_TRUE(run("otter-img " + path, "sent-1")) << text().toStdString();

    ASSERT_EQ(m_session->images()->images().size(), 1) << text().toStdString();
    const TerminalImage image = m_session->images()->images().front();
    EXPECT_EQ(image.bytes, png);
    EXPECT_EQ(image.format, ImageFormat::png);
    EXPECT_EQ(image.origin, ImageOrigin::terminal);
    EXPECT_EQ(image.name, "cat.png");
    EXPECT_EQ(changed.count(), 1);
    const QString notice =
        QStringLiteral("\u25A3 cat.png \u2014 PNG, %1 \u00B7 open it from the image bar below")
            .arg(QString::fromStdString(formatByteSize(png.size())));
    EXPECT_TRUE(text().contains(notice)) << text().toStdString();
    // The Base64 never reaches the screen.
    EXPECT_FALSE(text().contains(QString::fromLatin1(png.toBase64().left(40)))) << text().toStdString();
}

TEST_F(InlineImageTest, AFileThatIsNoImageIsDroppedWithANotice) {
    const std::string path = writeFile("notes.txt", "just some text\n");
    ASSERT_TRUE(run("otter-img " + path, "sent-2")) << text().toStdString();
    EXPECT_TRUE(m_session->images()->isEmpty());
    EXPECT_EQ(text().count(QStringLiteral("[image dropped: unsupported format]")), 1) << text().toStdString();
}

TEST_F(InlineImageTest, AnOverlongSequenceIsCutWithOneNoticeAndTheSessionGoesOn) {
    // About 12.7 million Base64 characters: past the output guard's cap of 12 Mi.
    ASSERT_TRUE(
        run("printf '\\033]1337;File=inline=1:'; head -c 9500000 /dev/urandom | base64 | tr -d '\\n'; "
            "printf '\\a\\n'",
            "sent-3"))
        << text().right(2000).toStdString();
    EXPECT_TRUE(m_session->images()->isEmpty());
    EXPECT_EQ(text().count(QStringLiteral("[image dropped: sequence exceeded the size limit]")), 1);

    const QByteArray png = pngFile();
    ASSERT_TRUE(run("otter-img " + writeFile("after.png", png), "sent-4"))
        << text().right(2000).toStdString();
    ASSERT_EQ(m_session->images()->images().size(), 1);
    EXPECT_EQ(m_session->images()->images().front().bytes, png);
    EXPECT_EQ(m_session->state(), SessionState::connected);
}

} // namespace
