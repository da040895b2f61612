#include "features/hosts/connection_prompts.h"

#include "platform/message_service.h"

namespace otterterm {

ConnectionPrompts::ConnectionPrompts(MessageService& messages, QObject* parent)
    : ConnectionContext(parent)
    , m_messages(messages)
    , m_password(m_queue)
    , m_hostKey(m_queue)
    , m_loginQuestions(m_queue) {}

void ConnectionPrompts::showMessage(const QString& text) {
    m_messages.show(text);
}

QCoro::Task<std::optional<QString>> ConnectionPrompts::askPassword(PasswordPromptModel model) {
    return m_password.ask(std::move(model));
}

QCoro::Task<bool> ConnectionPrompts::askHostKey(HostKeyPromptModel model, QObject* owner) {
    return m_hostKey.ask(std::move(model), owner);
}

QCoro::Task<std::optional<QStringList>> ConnectionPrompts::askLoginQuestions(LoginQuestionsPromptModel model,
                                                                             QObject* owner) {
    return m_loginQuestions.ask(std::move(model), owner);
}

} // namespace otterterm
