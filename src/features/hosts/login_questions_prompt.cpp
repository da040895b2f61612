#include "features/hosts/login_questions_prompt.h"

#include "core/secret_text.h"

namespace otterterm {

LoginQuestionsPrompt::LoginQuestionsPrompt(PromptQueue& queue, QObject* parent)
    : QueuedPrompt(queue, std::nullopt, parent) {}

QVariantList LoginQuestionsPrompt::questions() const {
    QVariantList list;
    for (const auto& question : model().questions)
        list.append(
            QVariantMap{{QStringLiteral("text"), question.text}, {QStringLiteral("echo"), question.echo}});
    return list;
}

QStringList LoginQuestionsPrompt::answers() const {
    QStringList list = m_answers;
    list.resize(model().questions.size());
    return list;
}

QCoro::Task<std::optional<QStringList>> LoginQuestionsPrompt::ask(LoginQuestionsPromptModel model,
                                                                  QObject* owner) {
    return enqueue(std::move(model), owner);
}

void LoginQuestionsPrompt::setAnswer(int index, const QString& text) {
    if (!isOpen() || index < 0 || index >= model().questions.size() || answers().at(index) == text)
        return;
    m_answers.resize(model().questions.size());
    m_answers[index] = text;
    emit answersChanged();
}

void LoginQuestionsPrompt::submit() {
    finish(answers());
}

void LoginQuestionsPrompt::cancel() {
    finish(std::nullopt);
}

void LoginQuestionsPrompt::clearInput() {
    // Given answers share their text with the copy handed on, which is wiped once sent.
    for (QString& answer : m_answers)
        wipe(answer);
    m_answers.clear();
    emit answersChanged();
}

} // namespace otterterm
