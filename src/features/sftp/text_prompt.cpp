/*
 * A one-field text question that can be awaited: ask cancels any open prompt, fills the field and
 * awaits the future that present returns; submit passes the trimmed text to close, and cancel
 * passes no answer.
 */
#include "features/sftp/text_prompt.h"

#include <QCoroFuture>

namespace otterterm {

void TextPrompt::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    emit changed();
}

QCoro::Task<std::optional<QString>> TextPrompt::ask(QString title, QString fieldLabel, QString initial) {
    cancel();
    m_fieldLabel = std::move(fieldLabel);
    m_text = std::move(initial);
    QFuture<std::optional<QString>> answer = present(std::move(title));
    emit changed();
    co_return co_await answer;
}

void TextPrompt::submit() {
    close(m_text.trimmed());
}

void TextPrompt::cancel() {
    close(std::nullopt);
}

} // namespace otterterm
