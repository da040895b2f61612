#pragma once

#include "features/hosts/connection_flow.h"
#include "features/prompts/queued_prompt.h"

#include <optional>

namespace otterterm {

// The password dialog of a host without an identity: its title, one obscured field, "Cancel" and
// "Connect".
class PasswordPrompt : public QueuedPrompt<PasswordPromptModel, std::optional<QString>> {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY changed)
    Q_PROPERTY(QString cancelLabel READ cancelLabel NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY changed)
public:
    explicit PasswordPrompt(PromptQueue& queue, QObject* parent = nullptr);
    ~PasswordPrompt() override { withdraw(); }

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& fieldLabel() const { return model().fieldLabel; }
    const QString& cancelLabel() const { return model().cancelLabel; }
    const QString& confirmLabel() const { return model().confirmLabel; }

    // The typed password (possibly empty), or none when cancelled or dismissed.
    QCoro::Task<std::optional<QString>> ask(PasswordPromptModel model);

    // "Connect" or Enter.
    Q_INVOKABLE void submit();
    // "Cancel", Escape or a click outside.
    Q_INVOKABLE void cancel();

private:
    void clearInput() override;

    QString m_text;
};

} // namespace otterterm
