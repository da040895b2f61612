#pragma once

#include "features/prompts/bound_prompt.h"

#include <QCoroTask>
#include <optional>

namespace otterterm {

// The prompt for PINs and backup passphrases: a title, one obscured field, "Cancel" and "OK".
class SecretPrompt : public AnsweredPrompt<std::optional<QString>> {
    Q_OBJECT
    // A PIN: the field asks for a numeric keyboard where there is one. The text is not checked.
    Q_PROPERTY(bool numeric READ numeric NOTIFY changed)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
public:
    using AnsweredPrompt::AnsweredPrompt;
    ~SecretPrompt() override { cancel(); }

    bool numeric() const { return m_numeric; }
    QString cancelLabel() const { return QStringLiteral("Cancel"); }
    QString confirmLabel() const { return QStringLiteral("OK"); }

    // The text as typed (possibly empty), or none when cancelled. A prompt still open is
    // cancelled first.
    QCoro::Task<std::optional<QString>> ask(QString title, bool numeric = false);

    // "OK" or Enter.
    Q_INVOKABLE void submit(const QString& text);
    // "Cancel", Escape or a click outside.
    Q_INVOKABLE void cancel();

private:
    bool m_numeric = false;
};

} // namespace otterterm
