#include "features/settings/secret_prompt.h"

#include "features/prompt_answer.h"

#include <QCoroFuture>

namespace otterterm {

QCoro::Task<std::optional<QString>> SecretPrompt::ask(QString title, bool numeric) {
    cancel();
    QFuture<std::optional<QString>> answer = awaitAnswer(m_pending);
    m_open = true;
    m_title = std::move(title);
    m_numeric = numeric;
    emit changed();
    co_return co_await answer;
}

void SecretPrompt::submit(const QString& text) {
    close(text);
}

void SecretPrompt::cancel() {
    close(std::nullopt);
}

void SecretPrompt::close(std::optional<QString> answer) {
    if (!m_open)
        return;
    m_open = false;
    deliverAnswer(*this, m_pending, std::move(answer));
}

} // namespace otterterm
