// "Import from ~/.ssh/config" end to end: a config with Include, Host *, a Match block, two
// ProxyJump hops and identity files goes into the repositories (key secrets into a real
// gnome-keyring), a second import adds nothing, and the imported host logs in through its jump
// hosts on real sshd servers.
#include "core/known_hosts.h"
#include "core/run_blocking.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"
#include "features/hosts/connection_flow.h"
#include "features/hosts/ssh_config_import.h"
#include "platform/platform_secret_store.h"
#include "secret_service.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"

#include <QDir>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

using test::SshServer;

// The flow's screen: always shown, never asked for a password (every host here has a key).
class ShownScreen : public ConnectionContext {
public:
    // The connection flow sees the screen as visible, so it may show messages and prompts.
    bool isShown() const override { return true; }
    // Any message the flow shows fails the test, with the message text in the failure output.
    void showMessage(const QString& text) override { ADD_FAILURE() << text.toStdString(); }
    // Declines any password request, so a host that needs a password fails to log in here.
    QCoro::Task<std::optional<QString>> askPassword(PasswordPromptModel) override { co_return std::nullopt; }
    // Accepts each host key the sshd servers present, so a first connection proceeds without a
    // known_hosts entry.
    QCoro::Task<bool> askHostKey(HostKeyPromptModel, QObject*) override { co_return true; }
    QCoro::Task<std::optional<QStringList>> askLoginQuestions(LoginQuestionsPromptModel, QObject*) override {
        co_return std::nullopt;
    }
};

// One keyring session is shared by the suite. Each test gets its own HOME under a temporary
// directory, its own app directories and a fresh database with repositories on top.
class SshConfigImportTest : public ::testing::Test {
protected:
    // Starts the keyring once for the whole suite. Each test then checks in SetUp that it came up.
    static void SetUpTestSuite() {
        keyring = new test::SecretServiceSession(test::SecretServiceSession::Keyring::running);
    }
    static void TearDownTestSuite() { delete keyring; }

    // HOME is pointed at the temporary directory so that "~/.ssh/..." paths in the config resolve
    // there; TearDown puts the old value back.
    void SetUp() override {
        ASSERT_TRUE(keyring->ready()) << "gnome-keyring did not start";
        m_oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("HOME", m_home.path().c_str(), 1);
        QDir().mkpath(QString::fromStdString(sshDir() + "/conf.d"));
    }
    void TearDown() override { ::setenv("HOME", m_oldHome.c_str(), 1); }

    std::string sshDir() const { return m_home.path() + "/.ssh"; }
    // Overwrites a file under ~/.ssh; its directory must already exist.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(sshDir() + "/" + name) << text;
    }

    // Scans every saved server by label. If none matches, it records a failure and returns a
    // default Server so that the test can go on.
    Server hostLabelled(const QString& label) {
        for (const Server& server : runBlocking(m_servers.getAll())) {
            if (server.label == label)
                return server;
        }
        ADD_FAILURE() << "no host " << label.toStdString();
        return {};
    }

    static inline test::SecretServiceSession* keyring = nullptr;
    test::TempDir m_home;
    std::string m_oldHome;
    test::TempAppDirs m_dirs;
    // Members are built in declaration order, so m_dirs exists before the database path is taken
    // from it, and the database exists before both repositories.
    AppDatabase m_database{m_dirs.root() + "/otterterm.sqlite"};
    PlatformSecretStore m_store;
    ServersRepo m_servers{m_database};
    IdentitiesRepo m_identities{m_database, m_store};
};

TEST_F(SshConfigImportTest, ImportsHostsKeysAndJumpChainOnceAndConnectsThroughThem) {
    // All three servers trust the same id_import key. id_locked is passphrase-protected and
    // authorized nowhere.
    SshServer hop1, hop2, target;
    QDir().mkpath(QString::fromStdString(sshDir()));
    const test::KeyPair key = test::generateKey(sshDir(), "id_import", "ed25519");
    test::generateKey(sshDir(), "id_locked", "ed25519", "secret words");
    for (SshServer* server : {&hop1, &hop2, &target}) {
        server->authorizeKey(key.publicKeyLine);
        server->start();
    }
    const std::string user = target.user();
    const auto port = [](const SshServer& s) { return std::to_string(s.port()); };
    write("config", "Host target\n  HostName 127.0.0.1\n  Port " + port(target) +
                        "\n  ProxyJump hop1,hop2\n"
                        "Match exec \"true\"\n  User nobody\n"
                        "Host hop1\n  HostName 127.0.0.1\n  Port " +
                        port(hop1) + "\nHost hop2\n  HostName 127.0.0.1\n  Port " + port(hop2) +
                        "\nHost locked\n  HostName 127.0.0.2\n  IdentityFile ~/.ssh/id_locked\n"
                        "Host broken\n  Port 0\n"
                        "Include conf.d/*.conf\n");
    write("conf.d/defaults.conf",
          "Host *\n  User " + user + "\n  IdentityFile ~/.ssh/id_missing\n  IdentityFile ~/.ssh/id_import\n");

    // Saved before: the first hop, with the same key under the label an import gives it.
    IdentitiesCompanion keyRow;
    // Uses the same label an import would give this key, so the import finds it instead of adding
    // a second identity.
    keyRow.label = QStringLiteral("~/.ssh/id_import");
    keyRow.kind = QStringLiteral("key");
    keyRow.keyType = std::optional<QString>(QStringLiteral("imported"));
    const qint64 keyId = runBlocking(m_identities.add(keyRow, QString::fromStdString(key.privateKey)));
    // A server already saved at hop1's address and port, under another label. The import must skip
    // hop1 and chain hop2 to this entry.
    ServersCompanion bastion;
    bastion.label = QStringLiteral("my bastion");
    bastion.host = QStringLiteral("127.0.0.1");
    bastion.port = hop1.port();
    bastion.username = QString::fromStdString(user);
    bastion.identityId = keyId;
    const qint64 bastionId = runBlocking(m_servers.add(bastion));

    const std::string configPath = sshDir() + "/config";
    const SshConfigImportSummary summary = runBlocking(importSshConfig(m_servers, m_identities, configPath));
    const QString at = QString::fromStdString(user) + QStringLiteral("@127.0.0.1:");
    // hop2 is listed before target, which names it as a jump. locked falls back to port 22 and
    // takes its user from Host *.
    EXPECT_EQ(summary.added, (QStringList{"hop2 — " + at + QString::number(hop2.port()),
                                          "target — " + at + QString::number(target.port()),
                                          "locked — " + QString::fromStdString(user) + "@127.0.0.2:22"}));
    EXPECT_EQ(summary.skipped,
              (QStringList{"hop1: already saved as \"my bastion\"", "broken: Port 0 is not a port number"}));
    // Two notes: one for the skipped Match block and one for the passphrase-protected key.
    ASSERT_EQ(summary.notes.size(), 2);
    EXPECT_TRUE(summary.notes[0].startsWith("~/.ssh/config line 5: Match block skipped"))
        << summary.notes[0].toStdString();
    EXPECT_EQ(summary.notes[1], "locked: key ~/.ssh/id_locked not imported: it is protected by a passphrase; "
                                "import it under Identities with its passphrase and choose it in the host's "
                                "editor");

    // Expected chain: target jumps to hop2, and hop2 jumps to the pre-saved bastion.
    const Server imported = hostLabelled("target");
    const Server secondHop = hostLabelled("hop2");
    EXPECT_EQ(imported.jumpServerId, secondHop.id);
    EXPECT_EQ(secondHop.jumpServerId, bastionId);
    EXPECT_EQ(imported.identityId, keyId);
    EXPECT_EQ(secondHop.identityId, keyId);
    EXPECT_EQ(hostLabelled("locked").identityId, std::nullopt);
    const QList<Identity> identities = runBlocking(m_identities.getAll());
    ASSERT_EQ(identities.size(), 1); // the saved key was reused
    EXPECT_EQ(runBlocking(m_identities.readSecret(keyId)), QString::fromStdString(key.privateKey));

    // A second import finds every host saved already.
    const SshConfigImportSummary again = runBlocking(importSshConfig(m_servers, m_identities, configPath));
    EXPECT_TRUE(again.added.isEmpty());
    // All five config hosts are skipped: hop1, hop2, target, locked and broken. The four servers
    // are the bastion, hop2, target and locked.
    EXPECT_EQ(again.skipped.size(), 5);
    EXPECT_EQ(runBlocking(m_servers.getAll()).size(), 4);
    EXPECT_EQ(runBlocking(m_identities.getAll()).size(), 1);

    // The imported host logs in through both jump hosts, farthest first.
    ShownScreen screen;
    const ConnectionSpec spec = runBlocking(specForServer(&screen, m_servers, m_identities, imported));
    ASSERT_EQ(spec.jumps.size(), 2u);
    // The jump list starts with the hop farthest from the target.
    EXPECT_EQ(spec.jumps[0].port, hop1.port());
    EXPECT_EQ(spec.jumps[1].port, hop2.port());
    const std::unique_ptr<KnownHosts> knownHosts = KnownHosts::load(m_dirs.root());
    SshSessionManager sessions(knownHosts.get());
    SshSession* session = openSession(&screen, sessions, spec, false);
    // Waits up to 30 s for the session to leave the connecting state. On failure, the terminal
    // buffer is printed.
    ASSERT_TRUE(test::waitUntil([&] { return session->state() != SessionState::connecting; }, 30000));
    ASSERT_EQ(session->state(), SessionState::connected) << session->bufferText().toStdString();
    // The shell expands $((6*7)), so "imported-42" only appears in command output, never in the
    // echoed input.
    session->sendText(QStringLiteral("echo imported-$((6*7))\n"));
    EXPECT_TRUE(test::waitUntil([&] { return session->bufferText().contains("imported-42"); }, 15000))
        << session->bufferText().toStdString();
}

// No config is written, so the import has to fail on opening the file.
TEST_F(SshConfigImportTest, AMissingFileFailsWithItsReason) {
    EXPECT_THROW(
        {
            try {
                runBlocking(importSshConfig(m_servers, m_identities, sshDir() + "/config"));
            } catch (const Error& error) {
                // The error text must carry the system's reason. The rethrow lets EXPECT_THROW see
                // the Error.
                EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos);
                throw;
            }
        },
        Error);
}

} // namespace
} // namespace otterterm
