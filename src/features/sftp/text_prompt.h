#pragma once

#include "features/prompts/bound_prompt.h"

#include <QCoroTask>
#include <optional>

namespace otterterm {

// A question with one text field: "Cancel" gives no answer, "OK" or Enter the field's text trimmed
// (which may be empty).
class TextPrompt : public AnsweredPrompt<std::optional<QString>> {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY changed)
public:
    using AnsweredPrompt::AnsweredPrompt;
    ~TextPrompt() override { cancel(); }

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& fieldLabel() const { return m_fieldLabel; }

    // A prompt still open is cancelled first.
    QCoro::Task<std::optional<QString>> ask(QString title, QString fieldLabel, QString initial = {});

    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

private:
    QString m_text;
    QString m_fieldLabel;
};

} // namespace otterterm
