#include "core/error.h"
#include "core/known_hosts.h"
#include "core/known_hosts_file.h"
#include "core/run_blocking.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace otterterm {
namespace {

const QString fpA = QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
const QString fpB = QStringLiteral("SHA256:n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg");

class KnownHostsTest : public ::testing::Test {
protected:
    QString filePath() const { return dir.path() + "/known_hosts.json"; }
    QByteArray fileText() const {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QByteArray& text) {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    std::unique_ptr<KnownHosts> load() { return KnownHosts::load(dir.path()); }

    QTemporaryDir dir;
};

TEST_F(KnownHostsTest, CheckAcceptAndMismatch) {
    auto store = load();
    EXPECT_EQ(store->check("host", 22, fpA), HostKeyStatus::unknown);
    runBlocking(store->accept("host", 22, fpA, QString("ssh-ed25519")));
    EXPECT_EQ(store->check("host", 22, fpA), HostKeyStatus::known);
    EXPECT_EQ(store->check("host", 22, fpB), HostKeyStatus::mismatch);
    EXPECT_EQ(store->check("HOST", 22, fpA), HostKeyStatus::unknown);
    EXPECT_EQ(store->check("host", 2222, fpA), HostKeyStatus::unknown);
    EXPECT_EQ(load()->check("host", 22, fpA), HostKeyStatus::known);
}

TEST_F(KnownHostsTest, FileFormIsCompactAndOrdered) {
    auto store = load();
    runBlocking(store->accept("b", 22, fpA, QString("ssh-ed25519")));
    runBlocking(store->accept("a", 2222, fpB, std::nullopt));
    const QString text = QString::fromUtf8(fileText());
    const QRegularExpression form(
        R"(^\{"b:22":\{"fp":"SHA256:[^"]+","type":"ssh-ed25519","addedAt":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}"\},)"
        R"("a:2222":\{"fp":"SHA256:[^"]+","addedAt":"[^"]+"\}\}$)");
    EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
}

TEST_F(KnownHostsTest, AcceptingAChangedKeyReplacesTheEntryInPlace) {
    writeFile(R"({"first:22":{"fp":"x","addedAt":"2020-01-02T03:04:05.000"},"second:22":"y"})");
    auto store = load();
    runBlocking(store->accept("first", 22, fpB, QString("rsa-sha2-512")));
    const QString text = QString::fromUtf8(fileText());
    EXPECT_TRUE(text.startsWith(R"({"first:22":{"fp":")" + fpB + R"(","type":"rsa-sha2-512","addedAt":")"));
    EXPECT_FALSE(text.contains("2020-01-02"));
    // The old plain-string form is written back as an object with only "fp".
    EXPECT_TRUE(text.endsWith(R"("second:22":{"fp":"y"}})")) << text.toStdString();
}

TEST_F(KnownHostsTest, MemberNamesSplitAtTheLastColon) {
    writeFile(
        R"({"::1:22":{"fp":"a","type":null,"addedAt":null},"myhost:abc":{"fp":"b"},"c:2200":{"fp":"c","addedAt":"not a time"}})");
    auto store = load();
    const QList<KnownHostEntry> entries = store->entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].host, "::1");
    EXPECT_EQ(entries[0].port, 22);
    EXPECT_EQ(entries[1].host, "c");
    EXPECT_FALSE(entries[1].acceptedAt.has_value());
    EXPECT_EQ(entries[2].host, "myhost");
    EXPECT_EQ(entries[2].port, 22);
    // The entry keeps its odd key, so it is not found under myhost:22.
    EXPECT_EQ(store->check("myhost", 22, "b"), HostKeyStatus::unknown);
    EXPECT_EQ(store->check("::1", 22, "a"), HostKeyStatus::known);
}

TEST_F(KnownHostsTest, EntriesSortByHostAndPortText) {
    auto store = load();
    runBlocking(store->accept("9.9.9.9", 22, fpA, std::nullopt));
    runBlocking(store->accept("10.0.0.2", 22, fpA, std::nullopt));
    const QList<KnownHostEntry> entries = store->entries();
    EXPECT_EQ(entries[0].host, "10.0.0.2");
    EXPECT_EQ(entries[1].host, "9.9.9.9");
}

TEST_F(KnownHostsTest, DamagedFilesKeepWhatWasReadBeforeTheDamage) {
    struct Case {
        const char* name;
        QByteArray text;
        int entries;
    };
    const Case cases[] = {
        {"not JSON", "this is not json", 0},
        {"not an object", "[1,2]", 0},
        {"wrong member shape", R"({"a:22":{"fp":"x"},"b:22":{"fp":7},"c:22":{"fp":"z"}})", 1},
        {"wrong type member", R"({"a:22":{"fp":"x","type":5}})", 0},
        {"number value", R"({"a:22":"x","b:22":3})", 1},
        {"invalid UTF-8", "{\"a:22\":\"\xff\"}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.text);
        auto store = load();
        EXPECT_EQ(store->entries().size(), c.entries);
        EXPECT_EQ(fileText(), c.text); // untouched until the next change
    }
    writeFile("garbage");
    auto store = load();
    runBlocking(store->accept("h", 22, fpA, std::nullopt));
    EXPECT_TRUE(fileText().startsWith(R"({"h:22":)"));
}

TEST_F(KnownHostsTest, RemoveAndClear) {
    auto store = load();
    runBlocking(store->accept("a", 22, fpA, std::nullopt));
    runBlocking(store->accept("b", 22, fpA, std::nullopt));
    runBlocking(store->remove("a", 22));
    runBlocking(store->remove("missing", 22));
    EXPECT_EQ(store->entries().size(), 1);
    runBlocking(store->clear());
    EXPECT_EQ(fileText(), "{}");
}

TEST_F(KnownHostsTest, AWriteFailureReachesTheCallerAndKeepsTheChange) {
    QTemporaryDir readOnly;
    auto store = KnownHosts::load(readOnly.path() + "/missing-folder");
    EXPECT_THROW(runBlocking(store->accept("h", 22, fpA, std::nullopt)), Error);
    EXPECT_EQ(store->check("h", 22, fpA), HostKeyStatus::known);
}

// A full disk mid-write (here: a file size limit below the new file's size) must leave the old
// file whole, so a changed key still shows as a mismatch and not as an unknown host.
TEST_F(KnownHostsTest, AFailedRewriteLeavesTheOldFileWhole) {
    auto store = load();
    runBlocking(store->accept("host", 22, fpA, QString("ssh-ed25519")));
    const QByteArray before = fileText();

    struct rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(runBlocking(store->accept("other", 22, fpB, QString("ssh-ed25519"))), Error);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousSignal);

    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(load()->check("host", 22, fpB), HostKeyStatus::mismatch);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"known_hosts.json"});
}

} // namespace
} // namespace otterterm
