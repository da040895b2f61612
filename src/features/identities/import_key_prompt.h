#pragma once

#include "features/identities/identity_form.h"
#include "features/identities/private_key_check.h"

namespace otterterm {

class FileDialogs;

// "Import private key": a label, the key text (pasted, or read from a file chosen in the open
// dialog) and its passphrase. The key is read before it is stored, so an unreadable key or a
// wrong passphrase is refused here and not at the next connection.
class ImportKeyPrompt : public IdentityForm {
    Q_OBJECT
    Q_PROPERTY(QString privateKey READ privateKey WRITE setPrivateKey NOTIFY changed)
    Q_PROPERTY(QString passphrase READ passphrase WRITE setPassphrase NOTIFY changed)
    Q_PROPERTY(QString privateKeyError READ privateKeyError NOTIFY changed)
    Q_PROPERTY(QString passphraseError READ passphraseError NOTIFY changed)
    Q_PROPERTY(QString privateKeyLabel READ privateKeyLabel CONSTANT)
    Q_PROPERTY(QString passphraseLabel READ passphraseLabel CONSTANT)
    // The first marker line of an OpenSSH private key.
    Q_PROPERTY(QString privateKeyHint READ privateKeyHint CONSTANT)
    Q_PROPERTY(QString chooseFileLabel READ chooseFileLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
public:
    ImportKeyPrompt(IdentitiesRepo& repo, FileDialogs& files, std::function<void(const QString&)> showMessage,
                    QObject* parent = nullptr);

    const QString& privateKey() const { return m_privateKey; }
    void setPrivateKey(const QString& text);
    const QString& passphrase() const { return m_passphrase; }
    void setPassphrase(const QString& text);
    const QString& privateKeyError() const { return m_privateKeyError; }
    const QString& passphraseError() const { return m_passphraseError; }
    QString privateKeyLabel() const { return QStringLiteral("Private key (PEM)"); }
    QString passphraseLabel() const { return QStringLiteral("Key passphrase (optional)"); }
    QString privateKeyHint() const { return QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"); }
    QString chooseFileLabel() const { return QStringLiteral("Choose file…"); }
    QString confirmLabel() const { return QStringLiteral("Import"); }

    // Where the open dialog starts: ~/.ssh when there is one, else the home folder.
    static QString keyFolder();

    // "Choose file…": the open dialog; the chosen file's text replaces the key field, and a blank
    // label becomes the file's name.
    Q_INVOKABLE void chooseFile();
    // "Import": the field checks, then the key check, then storing.
    Q_INVOKABLE void submit();

protected:
    QString dialogTitle() const override { return QStringLiteral("Import private key"); }
    void clearFields() override;

private:
    QCoro::Task<> readChosenFile(quint64 question);
    QCoro::Task<> checkAndStore(quint64 question, QString label, QString key, QString passphrase);

    FileDialogs& m_files;
    QString m_privateKey;
    QString m_passphrase;
    QString m_privateKeyError;
    QString m_passphraseError;
};

} // namespace otterterm
