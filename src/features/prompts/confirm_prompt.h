#pragma once

#include "features/prompts/bound_prompt.h"

#include <QCoroTask>

namespace otterterm {

// A yes/no question with "Cancel" and the action's label; dismissing it counts as no.
class ConfirmPrompt : public AnsweredPrompt<bool> {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
public:
    using AnsweredPrompt::AnsweredPrompt;
    ~ConfirmPrompt() override { answer(false); }

    const QString& text() const { return m_text; }
    QString cancelLabel() const { return QStringLiteral("Cancel"); }
    const QString& confirmLabel() const { return m_confirmLabel; }

    QCoro::Task<bool> ask(QString title, QString text, QString confirmLabel);
    Q_INVOKABLE void answer(bool yes);

private:
    QString m_text;
    QString m_confirmLabel;
};

} // namespace otterterm
