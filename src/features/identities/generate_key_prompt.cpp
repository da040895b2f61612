/*
 * The generate-key dialog on top of IdentityForm. The setters hold the chosen type and RSA size,
 * and submit builds a KeygenRequest from the trimmed label and starts generate. generate runs the
 * generator off the UI thread, then fills an identities row with kind "key", the type name and the
 * public key line, and hands the private key PEM to store. A result is dropped once the dialog has
 * moved on to another question.
 */
#include "features/identities/generate_key_prompt.h"

#include "core/off_thread.h"

#include <QPointer>

namespace otterterm {

namespace {

const QString failedToSaveKey = QStringLiteral("Failed to save key: ");

} // namespace

GenerateKeyPrompt::GenerateKeyPrompt(IdentitiesRepo& repo, std::function<void(const QString&)> showMessage,
                                     KeyGenerator generator, QObject* parent)
    : IdentityForm(repo, std::move(showMessage), parent)
    , m_generator(std::move(generator)) {}

void GenerateKeyPrompt::setTypeIndex(int index) {
    // Any index other than int(SshKeyType::rsa) gives Ed25519, so out-of-range values never reach
    // m_type.
    const SshKeyType type = index == int(SshKeyType::rsa) ? SshKeyType::rsa : SshKeyType::ed25519;
    if (type == m_type)
        return;
    m_type = type;
    notify();
}

void GenerateKeyPrompt::setKeySize(int bits) {
    // Sizes outside keySizes (2048, 3072, 4096) are ignored; for example, 1024 leaves the size
    // unchanged.
    if (bits == m_keySize || !keySizes().contains(bits))
        return;
    m_keySize = bits;
    notify();
}

void GenerateKeyPrompt::clearFields() {
    m_type = SshKeyType::ed25519;
    m_keySize = defaultKeySize;
}

KeygenRequest GenerateKeyPrompt::request(const QString& label, SshKeyType type, int bits) {
    return {.type = type,
            .bits = bits,
            .comment = (label.trimmed() + QStringLiteral(" (otterterm)")).toStdString()};
}

void GenerateKeyPrompt::submit() {
    const QString label = this->label().trimmed();
    if (!isOpen() || busy() || label.isEmpty())
        return;
    setBusy(true);
    generate(question(), request(label, m_type, m_keySize), label);
}

QCoro::Task<> GenerateKeyPrompt::generate(quint64 question, KeygenRequest request, QString label) {
    QPointer<GenerateKeyPrompt> self(this);
    try {
        // The lambda captures a copy of the generator and the request, so the worker thread reads
        // nothing from the prompt, which may be destroyed while the key is made.
        auto make = offThread([generator = m_generator, request] { return generator(request); });
        const GeneratedKey key = co_await make;
        // Both checks follow the wait: the prompt may be gone, or the dialog cancelled or asked
        // again, and then the key is not stored.
        if (!self || !stillAsking(question))
            co_return;
        IdentitiesCompanion row;
        row.label = label;
        row.kind = QStringLiteral("key");
        const std::string_view typeName = sshKeyTypeName(request.type);
        row.keyType = std::optional(QString::fromLatin1(typeName.data(), qsizetype(typeName.size())));
        row.publicKey = std::optional(QString::fromStdString(key.publicKeyLine));
        co_await store(question, row, QString::fromStdString(key.privateKeyPem), std::nullopt,
                       failedToSaveKey);
    } catch (const std::exception& error) {
        if (self)
            fail(question, failedToSaveKey, error);
    }
}

} // namespace otterterm
