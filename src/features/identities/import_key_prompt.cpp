#include "features/identities/import_key_prompt.h"

#include "core/error.h"
#include "core/off_thread.h"
#include "platform/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace otterterm {

namespace {

// Private keys are a few kilobytes; a larger file is something else.
constexpr qint64 maxKeyFileSize = 1 << 20;

QString readKeyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(file.errorString().toStdString());
    if (file.size() > maxKeyFileSize)
        throw Error("The file is too large to be a private key");
    return QString::fromUtf8(file.readAll());
}

} // namespace

ImportKeyPrompt::ImportKeyPrompt(IdentitiesRepo& repo, FileDialogs& files,
                                 std::function<void(const QString&)> showMessage, QObject* parent)
    : IdentityForm(repo, std::move(showMessage), parent)
    , m_files(files) {}

void ImportKeyPrompt::setPrivateKey(const QString& text) {
    if (text == m_privateKey)
        return;
    m_privateKey = text;
    notify();
}

void ImportKeyPrompt::setPassphrase(const QString& text) {
    if (text == m_passphrase)
        return;
    m_passphrase = text;
    notify();
}

void ImportKeyPrompt::clearFields() {
    m_privateKey.clear();
    m_passphrase.clear();
    m_privateKeyError.clear();
    m_passphraseError.clear();
}

QString ImportKeyPrompt::keyFolder() {
    const QDir ssh(QDir::home().filePath(QStringLiteral(".ssh")));
    return ssh.exists() ? ssh.path() : QDir::homePath();
}

void ImportKeyPrompt::chooseFile() {
    if (isOpen() && !busy())
        readChosenFile(question());
}

QCoro::Task<> ImportKeyPrompt::readChosenFile(quint64 question) {
    QPointer<ImportKeyPrompt> self(this);
    auto choose = m_files.openFile(dialogTitle(), keyFolder());
    const std::optional<QString> path = co_await choose;
    if (!path || !self || !stillAsking(question))
        co_return;
    QString text;
    QString error;
    try {
        auto read = offThread([path = *path] { return readKeyFile(path); });
        text = co_await read;
    } catch (const std::exception& failure) {
        error = QStringLiteral("Could not read ") + *path + QStringLiteral(": ") +
                QString::fromUtf8(failure.what());
    }
    if (!self || !stillAsking(question))
        co_return;
    m_privateKeyError = error;
    if (error.isEmpty()) {
        m_privateKey = text;
        if (label().trimmed().isEmpty())
            setLabel(QFileInfo(*path).fileName());
    }
    notify();
}

void ImportKeyPrompt::submit() {
    if (!isOpen() || busy())
        return;
    setLabelError(label().trimmed().isEmpty() ? QStringLiteral("Required") : QString());
    m_privateKeyError = m_privateKey.trimmed().isEmpty() ? QStringLiteral("Required") : QString();
    m_passphraseError.clear();
    const bool checked = labelError().isEmpty() && m_privateKeyError.isEmpty();
    notify();
    if (!checked)
        return;
    setBusy(true);
    checkAndStore(question(), label().trimmed(), m_privateKey.trimmed(), m_passphrase);
}

QCoro::Task<> ImportKeyPrompt::checkAndStore(quint64 question, QString label, QString key,
                                             QString passphrase) {
    QPointer<ImportKeyPrompt> self(this);
    const QString failurePrefix = QStringLiteral("Failed to save identity: ");
    std::optional<KeyProblem> problem;
    try {
        auto check = offThread([key, passphrase] { return checkPrivateKey(key, passphrase); });
        problem = co_await check;
    } catch (const std::exception& error) {
        if (self)
            fail(question, failurePrefix, error);
        co_return;
    }
    if (!self || !stillAsking(question))
        co_return;
    if (problem) {
        (problem->field == KeyProblem::Field::passphrase ? m_passphraseError : m_privateKeyError) =
            problem->text;
        setBusy(false);
        notify();
        co_return;
    }
    IdentitiesCompanion row;
    row.label = label;
    row.kind = QStringLiteral("key");
    row.keyType = std::optional(QStringLiteral("imported"));
    row.publicKey = std::optional<QString>();
    co_await store(question, row, key, passphrase, failurePrefix);
}

} // namespace otterterm
