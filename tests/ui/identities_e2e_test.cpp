#include "core/run_blocking.h"
#include "platform/platform_secret_store.h"
#include "screen_fixture.h"
#include "secret_service.h"
#include "sshd_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace otterterm::test {
namespace {

// Keys made or imported in the identities screen, kept in a real gnome-keyring, log in to a real
// sshd that admits the test account by those keys only (no password is given).
class IdentitiesEndToEndTest : public UiTest {
protected:
    static void SetUpTestSuite() {
        keyring = new SecretServiceSession(SecretServiceSession::Keyring::running);
    }
    static void TearDownTestSuite() { delete keyring; }

    void SetUp() override {
        std::string why;
        if (!TestUser::ensure(&why))
            GTEST_SKIP() << why;
        ASSERT_TRUE(keyring->ready()) << "gnome-keyring did not start";
        server.start();
        UiTest::SetUp();
        // The lock gate asks the keyring whether a PIN is set before the home window shows.
        ASSERT_TRUE(waitFor([&] { return item("sidebarTab_1") != nullptr; }));
        click(item("sidebarTab_1"));
    }
    void TearDown() override {
        // Every test starts a new database, so ids come again: the keyring keeps no items behind.
        if (providers) {
            for (const Identity& identity : runBlocking(providers->identitiesRepoProvider().getAll()))
                runBlocking(providers->identitiesRepoProvider().remove(identity.id));
        }
        UiTest::TearDown();
    }
    std::unique_ptr<SecretStore> makeSecretStore() override {
        return std::make_unique<PlatformSecretStore>();
    }

    void openAddEntry(int entry, const QString& dialog) {
        click(item("sidebarAdd"));
        ASSERT_TRUE(clickWhenInWindow("addIdentity_" + QString::number(entry)));
        ASSERT_TRUE(waitFor([&] { return item(dialog) != nullptr; }));
    }
    std::optional<qint64> identityId(const QString& label) {
        for (const Identity& identity : runBlocking(providers->identitiesRepoProvider().getAll()))
            if (identity.label == label)
                return identity.id;
        return std::nullopt;
    }

    // Opens a saved host that uses the identity, accepts the host key and runs a command.
    void logInWith(qint64 identity) {
        ServersCompanion row;
        row.label = "keyed";
        row.host = QString::fromStdString(server.host());
        row.port = server.port();
        row.username = QString::fromStdString(server.user());
        row.identityId = std::optional<qint64>(identity);
        ui->connectToServer(runBlocking(providers->serversRepoProvider().add(row)));
        ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }, 20000));
        click(item("hostKeyAccept"));
        SshSession* session = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                const auto& open = providers->sessionManagerProvider().sessions();
                session = open.isEmpty() ? nullptr : open.first();
                return session && session->state() != SessionState::connecting;
            },
            20000));
        ASSERT_EQ(session->state(), SessionState::connected)
            << session->bufferText().toStdString() << "\n--- sshd ---\n"
            << server.log();
        session->sendText("echo key-login-$((6*7))", true);
        ASSERT_TRUE(waitFor([&] { return session->bufferText().contains("key-login-42"); }, 20000))
            << session->bufferText().toStdString();
    }

    static inline SecretServiceSession* keyring = nullptr;
    SshServer server;
    TempDir keyDir;
};

TEST_F(IdentitiesEndToEndTest, AKeyGeneratedInTheAppLogsIn) {
    ASSERT_NO_FATAL_FAILURE(openAddEntry(0, "generateKeyTitle"));
    typeInto("generateLabelInput", "e2e key");
    click(item("generateSubmit"));
    ASSERT_TRUE(waitFor([&] { return item("publicKeyCopy") != nullptr; }, 20000));
    click(item("publicKeyCopy"));
    const QString publicKey = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(publicKey.startsWith("ssh-ed25519 ")) << publicKey.toStdString();
    click(item("publicKeyClose"));
    server.authorizeKey(publicKey.toStdString());

    const auto id = identityId("e2e key");
    ASSERT_TRUE(id.has_value());
    logInWith(*id);
}

TEST_F(IdentitiesEndToEndTest, AnEncryptedOpenSshKeyMadeBySshKeygenLogsIn) {
    const KeyPair key = generateKey(keyDir.path(), "id_ed25519", "ed25519", "key pass phrase");
    server.authorizeKey(key.publicKeyLine);

    ASSERT_NO_FATAL_FAILURE(openAddEntry(1, "importKeyTitle"));
    files->nextPath = QString::fromStdString(key.privateKeyPath);
    click(item("importChooseFile"));
    ASSERT_TRUE(
        waitFor([&] { return item("importLabelInput")->property("text").toString() == "id_ed25519"; }));
    typeInto("importPassphraseInput", "key pass phrase");
    click(item("importSubmit"));
    ASSERT_TRUE(waitFor([&] { return item("importKeyTitle") == nullptr; }, 20000));

    const auto id = identityId("id_ed25519");
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(runBlocking(providers->identitiesRepoProvider().readPassphrase(*id)), "key pass phrase");
    logInWith(*id);
}

} // namespace
} // namespace otterterm::test
