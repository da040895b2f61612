// The data folder and the files that hold the user's hosts and accepted keys are the owner's alone,
// whatever the umask; loose ones left by an earlier version are tightened at start.
#include "core/known_hosts.h"
#include "core/run_blocking.h"
#include "data/db/sqlite.h"
#include "main.h"
#include "platform/app_paths.h"
#include "temp_app_dirs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace otterterm {
namespace {

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(path.toUtf8().constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class PrivateFilesTest : public ::testing::TestWithParam<mode_t> {
protected:
    void SetUp() override { m_previousUmask = ::umask(GetParam()); }
    void TearDown() override { ::umask(m_previousUmask); }

    test::TempAppDirs m_dirs;
    mode_t m_previousUmask = 0;
};

TEST_P(PrivateFilesTest, NewFilesAreTheOwnersAlone) {
    const QString dir = AppPaths::dataDirectory();
    EXPECT_EQ(modeOf(dir), 0700u);

    const QString database = AppPaths::databaseFile();
    {
        db::SqliteConnection c(database);
        c.exec("BEGIN");
        c.exec("CREATE TABLE t(x)");
        EXPECT_EQ(modeOf(database), 0600u);
        EXPECT_EQ(modeOf(database + "-journal"), 0600u);
        c.exec("COMMIT");
        c.exec("PRAGMA journal_mode=WAL");
        c.exec("INSERT INTO t VALUES (1)");
        EXPECT_EQ(modeOf(database + "-wal"), 0600u);
        EXPECT_EQ(modeOf(database + "-shm"), 0600u);
    }

    auto knownHosts = KnownHosts::load(dir);
    runBlocking(knownHosts->accept("h", 22, "SHA256:x", std::nullopt));
    EXPECT_EQ(modeOf(dir + "/known_hosts.json"), 0600u);
    runBlocking(knownHosts->remove("h", 22)); // a rewrite keeps it private
    EXPECT_EQ(modeOf(dir + "/known_hosts.json"), 0600u);
}

TEST_P(PrivateFilesTest, LooseFilesAreTightenedAtStart) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_TRUE(QDir().mkpath(dir));
    ::chmod(dir.toUtf8().constData(), 0777);
    const QStringList names = {"otterterm.sqlite", "otterterm.sqlite-journal", "otterterm.sqlite-wal",
                               "otterterm.sqlite-shm", "known_hosts.json"};
    for (const QString& name : names) {
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        if (name == "known_hosts.json")
            file.write(R"({"h:22":"SHA256:x"})");
        file.close();
        ::chmod(file.fileName().toUtf8().constData(), 0666);
    }

    StartupValues storage = openStorage(AppPaths::databaseFile());
    auto knownHosts = KnownHosts::load(AppPaths::dataDirectory());
    EXPECT_EQ(knownHosts->check("h", 22, "SHA256:x"), HostKeyStatus::known);

    // SQLite may have removed stale companions; whatever is left is the owner's alone.
    EXPECT_EQ(modeOf(dir), 0700u);
    const QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.contains("otterterm.sqlite") && left.contains("known_hosts.json"));
    for (const QString& name : left)
        EXPECT_EQ(modeOf(dir + "/" + name), 0600u) << name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Umasks, PrivateFilesTest, ::testing::Values(mode_t(022), mode_t(0)),
                         [](const auto& info) { return info.param == 0 ? "umask0000" : "umask0022"; });

} // namespace
} // namespace otterterm
