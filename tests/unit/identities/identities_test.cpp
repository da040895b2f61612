#include "core/error.h"
#include "core/run_blocking.h"
#include "features/identities/generate_key_prompt.h"
#include "features/identities/identity_list_model.h"
#include "features/identities/private_key_check.h"
#include "sshd_fixture.h"
#include "test_repos.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace otterterm {
namespace {

using test::waitUntil;
using Field = KeyProblem::Field;

struct KeyCase {
    const char* name;
    const char* type; // for ssh-keygen
    test::KeyFormat format;
    bool encrypted;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class PrivateKeyCheck : public ::testing::TestWithParam<KeyCase> {
protected:
    static inline const QString passphrase = QStringLiteral("correct horse");
    test::TempDir dir;
};

// Keys as users have them, made by ssh-keygen: they read with the right passphrase (or none, when
// unencrypted); an encrypted key without its passphrase or with a wrong one is refused under the
// passphrase field.
TEST_P(PrivateKeyCheck, ReadsKeysUsersHaveAndRefusesAWrongPassphrase) {
    const KeyCase& c = GetParam();
    const test::KeyPair key =
        test::generateKey(dir.path(), "id", c.type, c.encrypted ? passphrase.toStdString() : "", c.format);
    const QString text = QString::fromStdString(key.privateKey);

    EXPECT_EQ(checkPrivateKey(text, c.encrypted ? passphrase : QString()), std::nullopt);
    if (!c.encrypted)
        return;
    const auto missing = checkPrivateKey(text, QString());
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->field, Field::passphrase);
    const auto wrong = checkPrivateKey(text, "wrong horse");
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->field, Field::passphrase);
    EXPECT_EQ(wrong->text, "Wrong passphrase for the private key");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PrivateKeyCheck,
    ::testing::Values(KeyCase{"OpenSshEd25519", "ed25519", test::KeyFormat::OpenSsh, false},
                      KeyCase{"OpenSshEd25519Encrypted", "ed25519", test::KeyFormat::OpenSsh, true},
                      KeyCase{"OpenSshEcdsaEncrypted", "ecdsa", test::KeyFormat::OpenSsh, true},
                      KeyCase{"OpenSshRsaEncrypted", "rsa", test::KeyFormat::OpenSsh, true},
                      KeyCase{"Pkcs1Rsa", "rsa", test::KeyFormat::Pem, false},
                      KeyCase{"Pkcs1RsaEncrypted", "rsa", test::KeyFormat::Pem, true},
                      KeyCase{"Pkcs8Ecdsa", "ecdsa", test::KeyFormat::Pkcs8, false},
                      KeyCase{"Pkcs8RsaEncrypted", "rsa", test::KeyFormat::Pkcs8, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivateKeyCheckText, RefusesTextThatIsNoReadableKeyUnderTheKeyField) {
    const GeneratedKey generated = generateSshKey({.type = SshKeyType::ed25519, .bits = 0, .comment = "c"});
    QString damaged = QString::fromStdString(generated.privateKeyPem);
    damaged.replace(80, 20, QString(20, QLatin1Char('A')));
    for (const QString& text :
         {QString("just some words"), QString::fromStdString(generated.publicKeyLine), damaged}) {
        const auto problem = checkPrivateKey(text, QString());
        ASSERT_TRUE(problem.has_value()) << text.toStdString();
        EXPECT_EQ(problem->field, Field::privateKey) << text.toStdString();
        EXPECT_FALSE(problem->text.isEmpty());
    }
    EXPECT_EQ(checkPrivateKey(QString::fromStdString(generated.privateKeyPem), QString()), std::nullopt);
}

TEST(IdentitySubtitle, NamesTheKindAndKeyType) {
    auto identity = [](QString kind, std::optional<QString> keyType) {
        Identity i;
        i.kind = kind;
        i.keyType = keyType;
        return i;
    };
    EXPECT_EQ(IdentityListModel::subtitle(identity("key", QString("ed25519"))), "Key (ed25519)");
    EXPECT_EQ(IdentityListModel::subtitle(identity("key", QString("rsa"))), "Key (rsa)");
    EXPECT_EQ(IdentityListModel::subtitle(identity("key", QString("imported"))), "Key (imported)");
    EXPECT_EQ(IdentityListModel::subtitle(identity("key", std::nullopt)), "Key (imported)");
    EXPECT_EQ(IdentityListModel::subtitle(identity("password", std::nullopt)), "Password");
}

// Keeps the answer of a dialog once it comes.
QCoro::Task<> keepAnswer(QCoro::Task<std::optional<Identity>> asking,
                         std::optional<std::optional<Identity>>& answer) {
    answer = co_await asking;
}

// What the generator on the worker saw, and the gate it waits at until the test lets it finish.
struct GeneratorGate {
    std::mutex mutex;
    std::condition_variable opened;
    std::vector<KeygenRequest> requests;
    int released = 0; // generations let through so far
    bool fail = false;

    GeneratedKey generate(const KeygenRequest& request) {
        std::unique_lock lock(mutex);
        requests.push_back(request);
        const size_t mine = requests.size();
        opened.wait(lock, [&] { return size_t(released) >= mine; });
        if (fail)
            throw Error("no entropy");
        return generateSshKey(request);
    }
    void release(bool failing = false) {
        std::lock_guard lock(mutex);
        fail = failing;
        ++released;
        opened.notify_all();
    }
    std::vector<KeygenRequest> seen() {
        std::lock_guard lock(mutex);
        return requests;
    }
};

// The generate dialog with a generator the test lets finish by hand, so what happens while a key
// is being made can be seen.
class GenerateKeyTest : public ::testing::Test, protected test::TestRepos {
protected:
    void TearDown() override {
        // A worker still waiting must not outlive the gate.
        for (size_t i = 0; i < 4; ++i)
            gate->release();
    }
    QList<Identity> all() { return runBlocking(identities.getAll()); }
    bool requested(size_t count) {
        return waitUntil([&] { return gate->seen().size() >= count; });
    }

    std::shared_ptr<GeneratorGate> gate = std::make_shared<GeneratorGate>();
    QStringList messages;
    GenerateKeyPrompt prompt{identities, [this](const QString& text) { messages << text; },
                             [gate = gate](const KeygenRequest& request) { return gate->generate(request); }};
};

TEST_F(GenerateKeyTest, MakesTheChosenKeyWithTheTrimmedLabelAsComment) {
    std::optional<std::optional<Identity>> result;
    auto asking = keepAnswer(prompt.ask(), result);
    EXPECT_EQ(prompt.typeIndex(), 0);
    EXPECT_FALSE(prompt.keySizeShown());
    prompt.setTypeIndex(1);
    EXPECT_TRUE(prompt.keySizeShown());
    EXPECT_EQ(prompt.keySize(), 3072);
    prompt.setTypeIndex(0); // back to Ed25519 before pressing "Generate"
    EXPECT_FALSE(prompt.keySizeShown());
    prompt.setLabel("  work \t");
    prompt.submit();
    ASSERT_TRUE(requested(1));
    EXPECT_TRUE(prompt.busy());
    prompt.submit(); // pressed again while busy: nothing more
    test::pumpEvents(50);
    ASSERT_EQ(gate->seen().size(), 1u);
    EXPECT_EQ(gate->seen()[0].type, SshKeyType::ed25519);
    EXPECT_EQ(gate->seen()[0].comment, "work (otterterm)");

    gate->release();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    const Identity& identity = **result;
    EXPECT_EQ(identity.label, "work");
    EXPECT_EQ(identity.kind, "key");
    EXPECT_EQ(identity.keyType, "ed25519");
    ASSERT_TRUE(identity.publicKey.has_value());
    EXPECT_TRUE(identity.publicKey->startsWith("ssh-ed25519 "));
    EXPECT_TRUE(identity.publicKey->endsWith(" work (otterterm)"));
    const auto secret = runBlocking(identities.readSecret(identity.id));
    ASSERT_TRUE(secret.has_value());
    EXPECT_TRUE(secret->startsWith("-----BEGIN OPENSSH PRIVATE KEY-----"));
    EXPECT_EQ(secrets.items().size(), 1);
    EXPECT_FALSE(prompt.isOpen());
    EXPECT_FALSE(prompt.busy());
}

TEST_F(GenerateKeyTest, ABlankLabelDoesNothing) {
    auto asking = prompt.ask();
    prompt.setLabel("   ");
    prompt.submit();
    test::pumpEvents(50);
    EXPECT_TRUE(gate->seen().empty());
    EXPECT_FALSE(prompt.busy());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(prompt.isOpen());
}

TEST_F(GenerateKeyTest, AKeyFinishedAfterTheDialogClosedIsDropped) {
    std::optional<std::optional<Identity>> result;
    auto asking = keepAnswer(prompt.ask(), result);
    prompt.setLabel("late");
    prompt.submit();
    ASSERT_TRUE(requested(1));
    prompt.cancel();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(prompt.busy());

    gate->release();
    test::pumpEvents(300);
    EXPECT_TRUE(all().isEmpty());
    EXPECT_TRUE(secrets.items().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(GenerateKeyTest, FailuresKeepTheDialogOpenWithWhatWasTyped) {
    auto asking = prompt.ask();
    prompt.setLabel("work");
    prompt.submit();
    ASSERT_TRUE(requested(1));
    gate->release(true);
    ASSERT_TRUE(waitUntil([&] { return !prompt.busy(); }));
    EXPECT_EQ(messages, QStringList{"Failed to save key: no entropy"});
    EXPECT_TRUE(prompt.isOpen());
    EXPECT_EQ(prompt.label(), "work");

    secrets.setFailure(QString("No secret store available: locked"));
    prompt.submit();
    ASSERT_TRUE(requested(2));
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return messages.size() == 2; }));
    EXPECT_EQ(messages[1], "Failed to save key: No secret store available: locked");
    EXPECT_TRUE(prompt.isOpen());
    EXPECT_FALSE(prompt.busy());
    EXPECT_TRUE(all().isEmpty());
}

} // namespace
} // namespace otterterm
