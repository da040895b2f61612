#include "platform/file_dialogs.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace otterterm {

namespace {

// Shows the dialog without blocking the event loop and waits for its answer.
QCoro::Task<std::optional<QString>> run(QFileDialog* dialog) {
    QPointer<QFileDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const auto result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().first();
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
