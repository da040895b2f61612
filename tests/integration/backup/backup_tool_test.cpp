#include "core/run_blocking.h"
#include "library_fixture.h"
#include "platform/platform_secret_store.h"
#include "run_tool.h"
#include "secret_service.h"
#include "temp_app_dirs.h"

#include <QDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

// One data folder's database with repositories over the real keyring.
struct DataFolder {
    explicit DataFolder(const QString& dir)
        : database(dir + "/otterterm.sqlite") {}
    AppDatabase database;
    PlatformSecretStore secrets;
    ServersRepo servers{database};
    HostGroupsRepo groups{database};
    IdentitiesRepo identities{database, secrets};
    SnippetsRepo snippets{database};
    SettingsRepo settings{database};
    test::LibraryRepos repos() { return {servers, groups, identities, snippets, settings, secrets}; }
};

class BackupToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        session = new test::SecretServiceSession(test::SecretServiceSession::Keyring::running);
    }
    static void TearDownTestSuite() { delete session; }
    void SetUp() override { ASSERT_TRUE(session->ready()) << "gnome-keyring did not start"; }

    test::ToolResult backupTool(const QString& dataDir, const char* command, const QString& file,
                                const char* passphrase) {
        setenv("OT_TEST_PASSPHRASE", passphrase, 1);
        return test::runTool(std::string(OT_BACKUP_TOOL) + " --data-dir '" + dataDir.toStdString() + "' " +
                             command + " '" + file.toStdString() + "' --passphrase-env OT_TEST_PASSPHRASE");
    }

    static inline test::SecretServiceSession* session = nullptr;
    test::TempAppDirs dirs;
    const QString backupFile = dirs.root() + "/otterterm-backup.kpbk";
};

TEST_F(BackupToolTest, ExportThenImportIntoAFreshFolderRestoresEverything) {
    const QString source = dirs.root() + "/source";
    QDir().mkpath(source);
    {
        DataFolder folder(source);
        test::fillSampleLibrary(folder.repos());
    }
    const auto exported = backupTool(source, "export", backupFile, "correct horse battery");
    EXPECT_EQ(exported.exitCode, 0) << exported.output;
    EXPECT_EQ(exported.output, "Backup saved to " + backupFile.toStdString() + "\n");
    {
        // As if the backup moved to another machine: the source's secrets leave the keyring.
        DataFolder folder(source);
        for (const Identity& identity : runBlocking(folder.identities.getAll()))
            runBlocking(folder.identities.remove(identity.id));
    }

    const QString fresh = dirs.root() + "/fresh/data";
    const auto wrong = backupTool(fresh, "import", backupFile, "correct horse battery!");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.output, "Wrong passphrase\n");
    const auto imported = backupTool(fresh, "import", backupFile, "correct horse battery");
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    EXPECT_EQ(imported.output, "Restored: 4 hosts, 2 groups, 3 identities, 2 snippets restored\n");

    DataFolder restored(fresh);
    EXPECT_EQ(test::repoSnapshot(restored.repos()), test::sampleLibraryRestored());
}

TEST_F(BackupToolTest, FailuresPrintTheScreensMessagesAndExitNonZero) {
    const QString folder = dirs.root() + "/data";
    QFile notJson(backupFile);
    ASSERT_TRUE(notJson.open(QIODevice::WriteOnly));
    notJson.write("plain text");
    notJson.close();
    struct Case {
        const char* command;
        QString file;
        const char* passphrase;
        std::string output;
    };
    const Case cases[] = {
        {"import", backupFile, "long enough", "Not a valid backup file\n"},
        {"import", backupFile, "1234567", "Passphrase must be at least 8 characters\n"},
        {"import", dirs.root() + "/missing.kpbk", "long enough",
         "Import failed: Cannot read " + dirs.root().toStdString() +
             "/missing.kpbk: No such file or directory\n"},
        {"export", backupFile, "long enough", "No database in " + folder.toStdString() + "\n"},
    };
    for (const Case& c : cases) {
        const auto result = backupTool(folder, c.command, c.file, c.passphrase);
        EXPECT_EQ(result.exitCode, 1) << c.output;
        EXPECT_EQ(result.output, c.output);
    }
}

} // namespace
} // namespace otterterm
