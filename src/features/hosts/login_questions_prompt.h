#pragma once

#include "features/hosts/connection_flow.h"
#include "features/prompts/queued_prompt.h"

#include <QStringList>
#include <QVariantList>
#include <optional>

namespace otterterm {

// The dialog of a server's keyboard-interactive questions (one-time codes, a second factor): the
// server's name and instruction, one field per question (obscured unless the server allows echo),
// "Cancel" and "Continue". It does not close on a click outside; closing it cancels the login.
class LoginQuestionsPrompt : public QueuedPrompt<LoginQuestionsPromptModel, std::optional<QStringList>> {
    Q_OBJECT
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString instruction READ instruction NOTIFY changed)
    // One {text, echo} map per question.
    Q_PROPERTY(QVariantList questions READ questions NOTIFY changed)
    // What is typed so far, one text per question.
    Q_PROPERTY(QStringList answers READ answers NOTIFY answersChanged)
    Q_PROPERTY(QString cancelLabel READ cancelLabel NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
public:
    explicit LoginQuestionsPrompt(PromptQueue& queue, QObject* parent = nullptr);
    ~LoginQuestionsPrompt() override { withdraw(); }

    const QString& name() const { return model().name; }
    const QString& instruction() const { return model().instruction; }
    QVariantList questions() const;
    QStringList answers() const;
    const QString& cancelLabel() const { return model().cancelLabel; }
    const QString& confirmLabel() const { return model().confirmLabel; }

    // The answers in order, or none when cancelled or when the owner goes away first.
    QCoro::Task<std::optional<QStringList>> ask(LoginQuestionsPromptModel model, QObject* owner);

    Q_INVOKABLE void setAnswer(int index, const QString& text);
    // "Continue" or Enter in any field.
    Q_INVOKABLE void submit();
    // "Cancel" or Escape.
    Q_INVOKABLE void cancel();

signals:
    void answersChanged();

private:
    void clearInput() override;

    QStringList m_answers;
};

} // namespace otterterm
