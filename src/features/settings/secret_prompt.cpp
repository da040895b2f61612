#include "features/settings/secret_prompt.h"

#include <QCoroFuture>

namespace otterterm {

QCoro::Task<std::optional<QString>> SecretPrompt::ask(QString title, bool numeric) {
    cancel();
    m_numeric = numeric;
    QFuture<std::optional<QString>> answer = present(std::move(title));
    emit changed();
    co_return co_await answer;
}

void SecretPrompt::submit(const QString& text) {
    close(text);
}

void SecretPrompt::cancel() {
    close(std::nullopt);
}

} // namespace otterterm
