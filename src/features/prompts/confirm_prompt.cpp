#include "features/prompts/confirm_prompt.h"

#include <QCoroFuture>

namespace otterterm {

QCoro::Task<bool> ConfirmPrompt::ask(QString title, QString text, QString confirmLabel) {
    answer(false);
    m_text = std::move(text);
    m_confirmLabel = std::move(confirmLabel);
    QFuture<bool> yes = present(std::move(title));
    emit changed();
    co_return co_await yes;
}

void ConfirmPrompt::answer(bool yes) {
    close(yes);
}

} // namespace otterterm
