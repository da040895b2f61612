#include "features/settings/secret_prompt.h"

#include <QCoroFuture>

namespace otterterm {

QCoro::Task<std::optional<QString>> SecretPrompt::ask(QString title, bool numeric) {
    cancel();
    m_pending = std::make_shared<QPromise<std::optional<QString>>>();
    m_pending->start();
    QFuture<std::optional<QString>> answer = m_pending->future();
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
    // QML hears that the dialog closed before the waiting flow goes on (and perhaps asks again).
    const auto pending = std::move(m_pending);
    emit changed();
    pending->addResult(std::move(answer));
    pending->finish();
}

} // namespace otterterm
