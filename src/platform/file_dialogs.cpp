#include "platform/file_dialogs.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>

namespace otterterm {

namespace {

// Shows the dialog without blocking the event loop and waits for its answer. The dialog is deleted
// only after the wait: one that deleted itself on closing would take the wait's wake-up with it.
QCoro::Task<std::optional<QString>> run(QFileDialog* dialog) {
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    std::optional<QString> chosen;
    if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().first();
    dialog->deleteLater();
    co_return chosen;
}

} // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString title, QString suggestedName,
                                                            QString extension) {
    auto* dialog = new QFileDialog(nullptr, title, QDir::homePath());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    if (!extension.isEmpty()) {
        dialog->setNameFilter(QStringLiteral("*.") + extension);
        dialog->setDefaultSuffix(extension);
    }
    dialog->selectFile(suggestedName);
    co_return co_await run(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString title, QString startDirectory) {
    auto* dialog =
        new QFileDialog(nullptr, title, startDirectory.isEmpty() ? QDir::homePath() : startDirectory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    co_return co_await run(dialog);
}

} // namespace otterterm
