/*
 * Runs BackupService end to end over real repositories. Two Library instances, each with its own
 * database, let the test export from a source filled with a sample library and import into an
 * empty target, then compare repository snapshots. runBlocking drives each coroutine call to
 * completion before the next line. The file also covers how failures become user messages, the
 * passphrase length rule, the suggested file name, and writing and reading backup files.
 */
#include "core/backup_crypto.h"
#include "core/error.h"
#include "data/backup_service.h"
#include "library_fixture.h"
#include "test_repos.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace otterterm {
namespace {

// Sixteen characters, so it passes the eight-code-unit minimum. The same value encrypts and
// decrypts in every test.
const QString passphrase = QStringLiteral("otter passphrase");

// One app database with all five repositories over it.
struct Library : test::TestRepos {
    SnippetsRepo snippets{database};
    SettingsRepo settings{database};
    // Declared after snippets and settings, so by member initialization order it gets references
    // to repositories that already exist.
    BackupService backup{servers, groups, identities, snippets, settings};

    test::LibraryRepos repos() { return {servers, groups, identities, snippets, settings, secrets}; }
    QStringList snapshot() { return test::repoSnapshot(repos()); }
};

class BackupServiceTest : public ::testing::Test {
protected:
    Library source;
    Library target;
    // Only source is filled; target starts empty for every test.
    void SetUp() override { test::fillSampleLibrary(source.repos()); }
};

TEST_F(BackupServiceTest, RoundTripRestoresEverythingUnderNewIds) {
    const QString file = runBlocking(source.backup.exportBackup(passphrase));

    // Parsing with ordered_json keeps the members in the order the file holds, which the check
    // below compares.
    const auto inner =
        nlohmann::ordered_json::parse(BackupCrypto::decrypt(file.toStdString(), passphrase.toStdString()));
    std::vector<std::string> members;
    for (const auto& [name, value] : inner.items())
        members.push_back(name);
    EXPECT_EQ(members, (std::vector<std::string>{"exportedAt", "groups", "identities", "servers", "snippets",
                                                 "settings"}));
    // exportedAt must parse as an ISO date and time with milliseconds.
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromStdString(inner["exportedAt"]), Qt::ISODateWithMs).isValid());

    EXPECT_EQ(runBlocking(target.backup.importBackup(file, passphrase)),
              "4 hosts, 2 groups, 3 identities, 2 snippets restored");
    // Ids differ from the source's, so the comparison relies on snapshots that leave raw ids out.
    EXPECT_EQ(target.snapshot(), test::sampleLibraryRestored());
    // The sample's ids start above 1; the empty database hands out 1, 2, ...
    const QList<Server> hosts = runBlocking(target.servers.getAll());
    // The first restored host gets id 1 from the empty target database, while the source's first
    // host does not have id 1.
    EXPECT_EQ(hosts.first().id, 1);
    EXPECT_NE(runBlocking(source.servers.getAll()).first().id, 1);
}

// The passphrase differs only in the case of its last letter. The snapshot taken after setting
// themeMode proves the failed import wrote nothing, not even over existing data.
TEST_F(BackupServiceTest, WrongPassphraseChangesNothing) {
    const QString file = runBlocking(source.backup.exportBackup(passphrase));
    runBlocking(target.settings.set("themeMode", "dark"));
    const QStringList before = target.snapshot();
    try {
        runBlocking(target.backup.importBackup(file, "otter passphrasE"));
        ADD_FAILURE() << "imported with the wrong passphrase";
    } catch (...) {
        EXPECT_EQ(BackupService::importFailureMessage(std::current_exception()), "Wrong passphrase");
    }
    EXPECT_EQ(target.snapshot(), before);
}

// The two existing ungrouped hosts hold sortIndex 0 and 1. Each import appends: groups 2×2=4,
// identities 2×3=6, snippets 2×2=4. The sample's one ungrouped host "db" lands at sortIndex 2 and
// then 3.
TEST_F(BackupServiceTest, ImportingTwiceDoublesAfterWhatIsThere) {
    ServersCompanion existing;
    existing.label = "existing";
    existing.host = "h";
    existing.username = "u";
    runBlocking(target.servers.add(existing));
    runBlocking(target.servers.add(existing));
    const QString file = runBlocking(source.backup.exportBackup(passphrase));
    runBlocking(target.backup.importBackup(file, passphrase));
    runBlocking(target.backup.importBackup(file, passphrase));

    EXPECT_EQ(runBlocking(target.groups.getAll()).size(), 4);
    EXPECT_EQ(runBlocking(target.identities.getAll()).size(), 6);
    EXPECT_EQ(runBlocking(target.snippets.getAll()).size(), 4);
    QStringList ungrouped;
    for (const Server& host : runBlocking(target.servers.inGroup(std::nullopt)))
        ungrouped << QStringLiteral("%1:%2").arg(host.label).arg(host.sortIndex);
    EXPECT_EQ(ungrouped, QStringList({"existing:0", "existing:1", "db:2", "db:3"}));
}

// The group comes before the host whose port is text, so it is restored and kept. The host is not,
// and the message gets the "Import failed: " prefix.
TEST_F(BackupServiceTest, ATypeErrorKeepsWhatWasRestoredBeforeIt) {
    const std::string inner = R"({"groups":[{"id":1,"name":"kept","collapsed":false}],"identities":[],)"
                              R"("servers":[{"id":1,"label":"x","host":"h","port":"22","username":"u"}]})";
    const QString file = QString::fromStdString(BackupCrypto::encrypt(inner, passphrase.toStdString()));
    try {
        runBlocking(target.backup.importBackup(file, passphrase));
        ADD_FAILURE() << "imported a host with a text port";
    } catch (...) {
        EXPECT_EQ(BackupService::importFailureMessage(std::current_exception()),
                  R"(Import failed: Host 1 in the backup: "port" must be a whole number)");
    }
    EXPECT_EQ(target.snapshot(), QStringList({"group kept #0"}));
}

// AuthenticationError always reads "Wrong passphrase" whatever its text. A FormatError passes its
// own text through. Any other Error gets "Import failed: " on import or "Backup failed: " on
// export.
TEST(BackupMessagesTest, FailuresBecomeTheTextsTheUserSees) {
    const auto importMessage = [](auto error) {
        return BackupService::importFailureMessage(std::make_exception_ptr(error));
    };
    EXPECT_EQ(importMessage(AuthenticationError("tag mismatch")), "Wrong passphrase");
    EXPECT_EQ(importMessage(FormatError("Not an OtterTerm backup file")), "Not an OtterTerm backup file");
    EXPECT_EQ(importMessage(FormatError("Unsupported backup parameters")), "Unsupported backup parameters");
    EXPECT_EQ(importMessage(Error("No secret store available")), "Import failed: No secret store available");
    EXPECT_EQ(BackupService::exportFailureMessage(std::make_exception_ptr(Error("locked"))),
              "Backup failed: locked");
}

// Length is counted in UTF-16 code units. Seven é are seven units and are refused. Four otters lie
// outside the Basic Multilingual Plane, so each is a surrogate pair and they make eight.
TEST(BackupMessagesTest, PassphrasesNeedEightUtf16CodeUnits) {
    const std::pair<QString, bool> cases[] = {
        {"", false},
        {"1234567", false},
        {"12345678", true},
        {QString::fromUtf8("ééééééé"), false},
        {QString::fromUtf8("🦦🦦🦦🦦"), true}, // four characters, eight code units
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(!BackupService::passphraseProblem(text).has_value(), accepted) << text.toStdString();
    EXPECT_EQ(BackupService::passphraseProblem("short"), "Passphrase must be at least 8 characters");
    // The date goes into the name as year-month-day with zero padding, followed by the .kpbk
    // extension.
    EXPECT_EQ(BackupService::suggestedFileName(QDate(2026, 3, 7)), "otterterm-backup-2026-03-07.kpbk");
}

// The second write replaces the first, and non-ASCII text round-trips. Every group and other
// permission bit must be clear afterwards, and reading a file that does not exist throws Error.
TEST(BackupFileTest, WritesPrivatelyAndReplaces) {
    test::TempAppDirs dirs;
    const QString path = dirs.root() + "/b.kpbk";
    writeBackupFile(path, "first");
    writeBackupFile(path, QString::fromUtf8("second ✓"));
    EXPECT_EQ(readBackupFile(path), QString::fromUtf8("second ✓"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
    EXPECT_THROW(readBackupFile(dirs.root() + "/missing"), Error);
}

} // namespace
} // namespace otterterm
