#pragma once

#include "data/db/records.h"
#include "features/prompts/bound_prompt.h"

#include <QCoroTask>
#include <functional>
#include <optional>

namespace otterterm {

class IdentitiesRepo;

// What the three add-identity dialogs share: the "Label" field, the busy mark while their work
// runs, storing the new identity and the question they answer (the new identity, or none when
// the dialog was closed without one).
class IdentityForm : public AnsweredPrompt<std::optional<Identity>> {
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString labelError READ labelError NOTIFY changed)
    // While busy both buttons are disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
public:
    IdentityForm(IdentitiesRepo& repo, std::function<void(const QString&)> showMessage,
                 QObject* parent = nullptr);
    ~IdentityForm() override;

    const QString& label() const { return m_label; }
    void setLabel(const QString& text);
    const QString& labelError() const { return m_labelError; }
    bool busy() const { return m_busy; }
    QString cancelLabel() const { return QStringLiteral("Cancel"); }

    // Opens the dialog on empty fields. A dialog still open is cancelled first.
    QCoro::Task<std::optional<Identity>> ask();

    // "Cancel", Escape or a click outside. Work still running goes on, and its result is dropped.
    Q_INVOKABLE void cancel();

protected:
    virtual QString dialogTitle() const = 0;
    // Empties the fields of the derived dialog (the typed secrets are not kept).
    virtual void clearFields() = 0;

    // Identifies the question shown now; work started for it checks stillAsking() after each wait.
    quint64 question() const { return m_question; }
    bool stillAsking(quint64 question) const { return isOpen() && question == m_question; }
    void setBusy(bool busy);
    void setLabelError(QString error);
    void notify() { emit changed(); }

    // Stores the identity for the question shown now, reads it back and closes the dialog with it.
    // On a failure the dialog stays open and shows failurePrefix and the error's text.
    QCoro::Task<> store(quint64 question, IdentitiesCompanion row, QString secret,
                        std::optional<QString> passphrase, QString failurePrefix);
    // Shows failurePrefix and the error's text when the question is still shown, and clears busy.
    void fail(quint64 question, const QString& failurePrefix, const std::exception& error);

private:
    IdentitiesRepo& m_repo;
    std::function<void(const QString&)> m_showMessage;
    QString m_label;
    QString m_labelError;
    bool m_busy = false;
    quint64 m_question = 0;
};

} // namespace otterterm
