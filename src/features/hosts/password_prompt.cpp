#include "features/hosts/password_prompt.h"

namespace otterterm {

PasswordPrompt::PasswordPrompt(PromptQueue& queue, QObject* parent)
    : QueuedPrompt(queue, std::nullopt, parent) {}

void PasswordPrompt::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    emit changed();
}

QCoro::Task<std::optional<QString>> PasswordPrompt::ask(PasswordPromptModel model) {
    // Asked by the window's own connection flow, so no tab owns it.
    return enqueue(std::move(model), nullptr);
}

void PasswordPrompt::submit() {
    finish(m_text);
}

void PasswordPrompt::cancel() {
    finish(std::nullopt);
}

void PasswordPrompt::clearInput() {
    m_text.clear();
}

} // namespace otterterm
