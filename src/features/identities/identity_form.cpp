/*
 * Shared base of the add-identity dialogs. ask resets the label, error, busy mark and the derived
 * fields, bumps the question counter and presents the dialog. store adds the row with its secret,
 * reads it back and closes the dialog with the identity, and fail clears busy and reports the
 * error. The counter lets the results of an earlier question be dropped once the dialog was
 * cancelled or asked again.
 */
#include "features/identities/identity_form.h"

#include "data/repos/identities_repo.h"

#include <QCoroFuture>
#include <QPointer>

namespace otterterm {

IdentityForm::IdentityForm(IdentitiesRepo& repo, std::function<void(const QString&)> showMessage,
                           QObject* parent)
    : AnsweredPrompt(parent)
    , m_repo(repo)
    , m_showMessage(std::move(showMessage)) {}

IdentityForm::~IdentityForm() {
    close(std::nullopt);
}

void IdentityForm::setLabel(const QString& text) {
    if (text == m_label)
        return;
    m_label = text;
    emit changed();
}

void IdentityForm::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit changed();
}

void IdentityForm::setLabelError(QString error) {
    m_labelError = std::move(error);
}

QCoro::Task<std::optional<Identity>> IdentityForm::ask() {
    // Cancelling first closes any earlier question with no identity before the counter moves on;
    // for example, with question 3 open, ask closes it and shows question 4.
    cancel();
    ++m_question;
    m_label.clear();
    m_labelError.clear();
    m_busy = false;
    clearFields();
    QFuture<std::optional<Identity>> answer = present(dialogTitle());
    emit changed();
    co_return co_await answer;
}

void IdentityForm::cancel() {
    if (!isOpen())
        return;
    m_label.clear();
    m_labelError.clear();
    m_busy = false;
    clearFields();
    close(std::nullopt);
}

QCoro::Task<> IdentityForm::store(quint64 question, IdentitiesCompanion row, QString secret,
                                  std::optional<QString> passphrase, QString failurePrefix) {
    QPointer<IdentityForm> self(this);
    try {
        auto add = m_repo.add(std::move(row), std::move(secret), std::move(passphrase));
        const qint64 id = co_await add;
        // Checked after each await: the form may be gone, or the dialog cancelled or reopened
        // meanwhile, and then the stored row is not shown.
        if (!self || !stillAsking(question))
            co_return;
        auto read = m_repo.getById(id);
        const Identity identity = co_await read;
        if (!self || !stillAsking(question))
            co_return;
        m_busy = false;
        m_label.clear();
        clearFields();
        close(identity);
    } catch (const std::exception& error) {
        if (self)
            fail(question, failurePrefix, error);
    }
}

void IdentityForm::fail(quint64 question, const QString& failurePrefix, const std::exception& error) {
    // An error from an earlier question is dropped, so it cannot clear busy for the question shown
    // now.
    if (!stillAsking(question))
        return;
    setBusy(false);
    if (m_showMessage)
        m_showMessage(failurePrefix + QString::fromUtf8(error.what()));
}

} // namespace otterterm
