#pragma once

#include "core/keygen/keygen.h"
#include "features/identities/identity_form.h"

#include <QVariantList>

namespace otterterm {

// Makes a key pair; called on a pool thread, never on the UI thread.
using KeyGenerator = std::function<GeneratedKey(const KeygenRequest&)>;

// "Generate key pair": a label, Ed25519 or RSA (with its key size), and a new key stored as an
// identity when "Generate" is pressed.
class GenerateKeyPrompt : public IdentityForm {
    Q_OBJECT
    Q_PROPERTY(QStringList typeLabels READ typeLabels CONSTANT)
    // 0: Ed25519, 1: RSA.
    Q_PROPERTY(int typeIndex READ typeIndex WRITE setTypeIndex NOTIFY changed)
    // Only RSA has a size to choose.
    Q_PROPERTY(bool keySizeShown READ keySizeShown NOTIFY changed)
    Q_PROPERTY(QString keySizeLabel READ keySizeLabel CONSTANT)
    Q_PROPERTY(QVariantList keySizes READ keySizes CONSTANT)
    Q_PROPERTY(int keySize READ keySize WRITE setKeySize NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
public:
    static constexpr int defaultKeySize = 3072;

    GenerateKeyPrompt(IdentitiesRepo& repo, std::function<void(const QString&)> showMessage,
                      KeyGenerator generator = generateSshKey, QObject* parent = nullptr);

    QStringList typeLabels() const { return {QStringLiteral("Ed25519"), QStringLiteral("RSA")}; }
    int typeIndex() const { return int(m_type); }
    void setTypeIndex(int index);
    bool keySizeShown() const { return m_type == SshKeyType::rsa; }
    QString keySizeLabel() const { return QStringLiteral("Key size"); }
    QVariantList keySizes() const { return {2048, 3072, 4096}; }
    int keySize() const { return m_keySize; }
    void setKeySize(int bits);
    QString confirmLabel() const { return QStringLiteral("Generate"); }

    // The request for these fields: the key comment is the trimmed label and " (otterterm)".
    static KeygenRequest request(const QString& label, SshKeyType type, int bits);

    // "Generate": does nothing with a blank label; otherwise makes the key on a worker, stores it
    // and closes the dialog with the new identity.
    Q_INVOKABLE void submit();

protected:
    QString dialogTitle() const override { return QStringLiteral("Generate key pair"); }
    void clearFields() override;

private:
    QCoro::Task<> generate(quint64 question, KeygenRequest request, QString label);

    KeyGenerator m_generator;
    SshKeyType m_type = SshKeyType::ed25519;
    int m_keySize = defaultKeySize;
};

} // namespace otterterm
