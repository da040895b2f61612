#include "core/run_blocking.h"
#include "features/identities/import_key_prompt.h"
#include "screen_fixture.h"
#include "sshd_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace otterterm::test {
namespace {

// The identities tab of the sidebar with its add menu and dialogs, on an in-memory secret store.
class IdentitiesUiTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        click(item("sidebarTab_1"));
    }

    QString text(const QString& objectName) {
        return item(objectName) ? item(objectName)->property("text").toString() : QString();
    }
    // Opens the add menu and picks an entry: 0 generate, 1 import, 2 password.
    void openAddEntry(int entry, const QString& dialog) {
        click(item("sidebarAdd"));
        ASSERT_TRUE(clickWhenInWindow("addIdentity_" + QString::number(entry)));
        ASSERT_TRUE(waitFor([&] { return item(dialog) != nullptr; }));
    }
    QList<Identity> identities() { return runBlocking(providers->identitiesRepoProvider().getAll()); }
    std::optional<Identity> identity(const QString& label) {
        for (const Identity& i : identities())
            if (i.label == label)
                return i;
        return std::nullopt;
    }
    QStringList storedKeys() const {
        QStringList keys = secrets->items().keys();
        keys.sort();
        return keys;
    }
    qint64 addIdentity(const QString& label, const QString& kind, std::optional<QString> keyType,
                       std::optional<QString> publicKey = std::nullopt) {
        IdentitiesCompanion row;
        row.label = label;
        row.kind = kind;
        row.keyType = keyType;
        row.publicKey = publicKey;
        return runBlocking(providers->identitiesRepoProvider().add(row, "secret"));
    }
    // The public-key dialog shows; returns its line after checking the title.
    QString shownPublicKey(const QString& label) {
        if (!waitFor([&] { return item("publicKeyText") != nullptr; }, 60000))
            return {};
        EXPECT_EQ(text("publicKeyTitle"), QString::fromUtf8("Public key — ") + label);
        return text("publicKeyText");
    }
    void closePublicKey() {
        click(item("publicKeyClose"));
        ASSERT_TRUE(waitFor([&] { return item("publicKeyTitle") == nullptr; }));
    }

    TempDir keyDir;
};

TEST_F(IdentitiesUiTest, GeneratesEd25519AndRsaKeysAndShowsTheirPublicKeys) {
    // Shown once the list has loaded.
    EXPECT_TRUE(waitFor([&] { return text("identitiesEmpty") == "No identities yet"; }));

    ASSERT_NO_FATAL_FAILURE(openAddEntry(0, "generateKeyTitle"));
    EXPECT_EQ(text("generateKeyTitle"), "Generate key pair");
    EXPECT_EQ(item("keySize"), nullptr);
    typeInto("generateLabelInput", "  laptop ");
    click(item("generateSubmit"));
    const QString ed25519 = shownPublicKey("laptop");
    EXPECT_TRUE(ed25519.startsWith("ssh-ed25519 ")) << ed25519.toStdString();
    EXPECT_TRUE(ed25519.endsWith(" laptop (otterterm)")) << ed25519.toStdString();
    click(item("publicKeyCopy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ed25519);
    EXPECT_EQ(text("messageText"), "Public key copied");
    closePublicKey();
    ASSERT_TRUE(waitFor([&] { return item("identity_laptop") != nullptr; }));
    EXPECT_EQ(text("identitySubtitle"), "Key (ed25519)");

    ASSERT_NO_FATAL_FAILURE(openAddEntry(0, "generateKeyTitle"));
    click(item("keyType_RSA"));
    ASSERT_NE(item("keySize"), nullptr);
    EXPECT_EQ(item("keySize")->property("currentText").toString(), "3072");
    click(item("keyType_Ed25519"));
    EXPECT_EQ(item("keySize"), nullptr);
    click(item("keyType_RSA"));
    ASSERT_NE(item("keySize"), nullptr);
    item("keySize")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Up);
    EXPECT_EQ(item("keySize")->property("currentText").toString(), "2048");
    typeInto("generateLabelInput", "server");
    QTest::qWait(20);
    click(item("generateSubmit"));
    // Made on a worker: the dialog shows it is busy meanwhile.
    EXPECT_TRUE(item("generateSpinner") != nullptr || item("publicKeyText") != nullptr);
    if (item("generateSpinner")) {
        EXPECT_FALSE(item("generateSubmit")->isEnabled());
        EXPECT_FALSE(item("generateCancel")->isEnabled());
    }
    const QString rsa = shownPublicKey("server");
    ASSERT_TRUE(rsa.startsWith("ssh-rsa ")) << rsa.toStdString();
    // string "ssh-rsa", mpint e (65537), mpint n of 2048 bits with its leading zero.
    const QByteArray blob = QByteArray::fromBase64(rsa.section(' ', 1, 1).toLatin1());
    EXPECT_EQ(blob.size(), 11 + 7 + 4 + 257);
    closePublicKey();

    const auto stored = identity("server");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->keyType, "rsa");
    EXPECT_EQ(stored->publicKey, rsa);
    const auto secret = runBlocking(providers->identitiesRepoProvider().readSecret(stored->id));
    ASSERT_TRUE(secret.has_value());
    EXPECT_TRUE(secret->startsWith("-----BEGIN RSA PRIVATE KEY-----"));
    EXPECT_EQ(storedKeys().size(), 2); // one secret each, no passphrases
}

TEST_F(IdentitiesUiTest, ImportsKeysFromAFileOrPastedAndRefusesAWrongPassphrase) {
    const KeyPair plain = generateKey(keyDir.path(), "id_plain", "ed25519");
    const KeyPair locked = generateKey(keyDir.path(), "id_locked", "rsa", "open sesame", KeyFormat::Pem);

    ASSERT_NO_FATAL_FAILURE(openAddEntry(1, "importKeyTitle"));
    EXPECT_EQ(text("importKeyTitle"), "Import private key");
    EXPECT_EQ(item("importKeyInput")->property("placeholderText").toString(),
              "-----BEGIN OPENSSH PRIVATE KEY-----");
    click(item("importSubmit"));
    EXPECT_EQ(text("importKeyError"), "Required");
    EXPECT_TRUE(identities().isEmpty());

    files->nextPath = QString::fromStdString(plain.privateKeyPath);
    click(item("importChooseFile"));
    ASSERT_TRUE(waitFor([&] { return text("importKeyInput") == QString::fromStdString(plain.privateKey); }));
    EXPECT_EQ(files->asked.last(), "open Import private key in " + ImportKeyPrompt::keyFolder());
    EXPECT_EQ(text("importLabelInput"), "id_plain");
    click(item("importSubmit"));
    ASSERT_TRUE(waitFor([&] { return item("identity_id_plain") != nullptr; }));
    const Identity plainIdentity = *identity("id_plain");
    EXPECT_EQ(plainIdentity.keyType, "imported");
    EXPECT_EQ(plainIdentity.publicKey, std::nullopt);
    EXPECT_EQ(text("identitySubtitle"), "Key (imported)");
    EXPECT_EQ(storedKeys(), QStringList{SecretKeys::identitySecret(plainIdentity.id)});
    EXPECT_EQ(secrets->items().value(SecretKeys::identitySecret(plainIdentity.id)),
              QString::fromStdString(plain.privateKey).trimmed());

    ASSERT_NO_FATAL_FAILURE(openAddEntry(1, "importKeyTitle"));
    typeInto("importLabelInput", "locked");
    QGuiApplication::clipboard()->setText(QString::fromStdString(locked.privateKey));
    item("importKeyInput")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(text("importKeyInput"), QString::fromStdString(locked.privateKey));
    auto passphraseError = [&] { return item("importPassphrase")->property("error").toString(); };
    click(item("importSubmit"));
    ASSERT_TRUE(waitFor([&] {
        return passphraseError() ==
               "The private key is protected by a passphrase, but no passphrase was given";
    }));
    typeInto("importPassphraseInput", "open sesame?");
    click(item("importSubmit"));
    ASSERT_TRUE(waitFor([&] { return passphraseError() == "Wrong passphrase for the private key"; }));
    EXPECT_NE(item("importKeyTitle"), nullptr);
    EXPECT_FALSE(identity("locked").has_value());

    typeInto("importPassphraseInput", "open sesame");
    click(item("importSubmit"));
    ASSERT_TRUE(waitFor([&] { return item("importKeyTitle") == nullptr; }));
    const auto lockedIdentity = identity("locked");
    ASSERT_TRUE(lockedIdentity.has_value());
    EXPECT_EQ(secrets->items().value(SecretKeys::identityPassphrase(lockedIdentity->id)), "open sesame");
}

TEST_F(IdentitiesUiTest, APasswordOfBlanksIsKeptAsTyped) {
    ASSERT_NO_FATAL_FAILURE(openAddEntry(2, "passwordIdentityTitle"));
    EXPECT_EQ(text("passwordIdentityTitle"), "Password identity");
    click(item("passwordIdentitySave"));
    EXPECT_EQ(item("passwordIdentityLabel")->property("error").toString(), "Required");
    EXPECT_EQ(item("passwordIdentityPassword")->property("error").toString(), "Required");

    typeInto("passwordIdentityLabelInput", " db ");
    typeInto("passwordIdentityPasswordInput", "   ");
    click(item("passwordIdentitySave"));
    ASSERT_TRUE(waitFor([&] { return item("identity_db") != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return item("passwordIdentityTitle") == nullptr; }));
    EXPECT_EQ(text("identitySubtitle"), "Password");
    const Identity db = *identity("db");
    EXPECT_EQ(db.kind, "password");
    EXPECT_EQ(secrets->items().value(SecretKeys::identitySecret(db.id)), "   ");
    EXPECT_EQ(storedKeys().size(), 1);
}

// A message at the bottom of the window moves above the open sheet instead of covering (and
// taking the clicks of) its last entry.
TEST_F(IdentitiesUiTest, AMessageShowsAboveTheAddMenuAndItsLastEntryStillOpens) {
    ui->messages().show("Public key copied");
    click(item("sidebarAdd"));
    QObject* sheet = engine->rootObjects().first()->findChild<QObject*>("addIdentitySheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->property("position").toReal() == 1.0; }));
    ASSERT_TRUE(waitFor([&] {
        QQuickItem* bar = item("messageBar");
        QQuickItem* last = item("addIdentity_2");
        return bar && last &&
               bar->mapToScene(QPointF(0, bar->height())).y() <= last->mapToScene(QPointF(0, 0)).y();
    }));
    click(item("addIdentity_2"));
    EXPECT_TRUE(waitFor([&] { return item("passwordIdentityTitle") != nullptr; }));
}

TEST_F(IdentitiesUiTest, WithoutASecretStoreNothingIsSavedAndTheDialogSaysWhy) {
    secrets->setFailure(
        QString("No secret store available: The name org.freedesktop.secrets was not provided"));
    ASSERT_NO_FATAL_FAILURE(openAddEntry(2, "passwordIdentityTitle"));
    typeInto("passwordIdentityLabelInput", "db");
    typeInto("passwordIdentityPasswordInput", "pw");
    click(item("passwordIdentitySave"));
    ASSERT_TRUE(waitFor([&] { return item("passwordIdentitySave")->isEnabled(); }));
    ASSERT_TRUE(waitFor([&] { return !text("messageText").isEmpty(); }));
    EXPECT_EQ(text("messageText"), "Failed to save identity: No secret store available: The name "
                                   "org.freedesktop.secrets was not provided");
    EXPECT_NE(item("passwordIdentityTitle"), nullptr);
    EXPECT_EQ(text("passwordIdentityLabelInput"), "db");
    EXPECT_TRUE(identities().isEmpty());
}

TEST_F(IdentitiesUiTest, OnlyGeneratedKeysOpenTheirPublicKeyOnAClick) {
    addIdentity("generated", "key", QString("ed25519"),
                QString("ssh-ed25519 AAAAC3Nz generated (otterterm)"));
    addIdentity("imported", "key", QString("imported"));
    addIdentity("password", "password", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return item("identity_password") != nullptr; }));

    for (const QString& row : {QString("imported"), QString("password")}) {
        click(item("identity_" + row));
        QTest::qWait(100);
        EXPECT_EQ(item("publicKeyTitle"), nullptr) << row.toStdString();
    }
    click(item("identity_generated"));
    EXPECT_EQ(shownPublicKey("generated"), "ssh-ed25519 AAAAC3Nz generated (otterterm)");
}

TEST_F(IdentitiesUiTest, TheListWorksFromTheKeyboardAndRowsHaveAMenu) {
    addIdentity("generated", "key", QString("ed25519"),
                QString("ssh-ed25519 AAAAC3Nz generated (otterterm)"));
    addIdentity("password", "password", std::nullopt);
    ASSERT_TRUE(waitFor([&] { return item("identity_password") != nullptr; }));
    QQuickItem* list = item("identitiesList");
    const int generated = item("identity_generated")->property("index").toInt();
    list->forceActiveFocus();
    list->setProperty("currentIndex", 1 - generated);
    QTest::keyClick(window(), generated == 0 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(list->property("currentIndex").toInt(), generated);

    // Enter on a generated key shows its public key.
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(shownPublicKey("generated"), "ssh-ed25519 AAAAC3Nz generated (otterterm)");
    closePublicKey();

    // The Menu key opens the row's menu; Delete asks first.
    EXPECT_TRUE(menuKeysOpen(list, "showPublicKey"));
    EXPECT_EQ(deleteKeyQuestion(list), "Delete \"generated\"?");

    // A password's menu, from a right click, offers no public key.
    click(item("identity_password"), Qt::RightButton);
    ASSERT_TRUE(waitFor([&] { return item("deleteIdentity") != nullptr; }));
    EXPECT_EQ(item("showPublicKey"), nullptr);
    click(item("deleteIdentity"));
    ASSERT_TRUE(waitFor([&] { return item("confirmTitle") != nullptr; }));
    EXPECT_EQ(text("confirmTitle"), "Delete \"password\"?");
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return item("confirmTitle") == nullptr; }));
    EXPECT_EQ(identities().size(), 2);
}

TEST_F(IdentitiesUiTest, DeletingAnIdentityAsksAndClearsItFromItsHosts) {
    const qint64 id = addIdentity("work key", "key", QString("imported"));
    ServersCompanion host;
    host.label = "db";
    host.host = "db.example";
    host.username = "alice";
    host.identityId = std::optional<qint64>(id);
    const qint64 hostId = runBlocking(providers->serversRepoProvider().add(host));
    ASSERT_TRUE(waitFor([&] { return item("identity_work key") != nullptr; }));

    click(item("identityDelete_work key"));
    ASSERT_TRUE(waitFor([&] { return item("confirmDelete") != nullptr; }));
    EXPECT_EQ(text("confirmTitle"), "Delete \"work key\"?");
    EXPECT_EQ(text("confirmText"),
              "The stored secret is removed from the keychain. Hosts using this identity "
              "will ask for a password instead.");
    click(item("confirmDelete"));
    ASSERT_TRUE(waitFor([&] { return item("identitiesEmpty") != nullptr; }));
    EXPECT_EQ(runBlocking(providers->serversRepoProvider().getById(hostId)).identityId, std::nullopt);
    EXPECT_TRUE(storedKeys().isEmpty());
}

} // namespace
} // namespace otterterm::test
