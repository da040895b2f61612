#pragma once

#include "features/hosts/connection_flow.h"
#include "features/hosts/host_key_trust_prompt.h"
#include "features/hosts/login_questions_prompt.h"
#include "features/hosts/password_prompt.h"
#include "features/prompts/prompt_queue.h"

namespace otterterm {

class MessageService;

// The home window as the screen connections start from: its password, host-key and login-question
// dialogs show one question at a time, and whatever is still waiting when the window goes is answered as
// cancelled.
class ConnectionPrompts : public ConnectionContext {
    Q_OBJECT
    Q_PROPERTY(QObject* passwordPrompt READ passwordPromptObject CONSTANT)
    Q_PROPERTY(QObject* hostKeyPrompt READ hostKeyPromptObject CONSTANT)
    Q_PROPERTY(QObject* loginQuestionsPrompt READ loginQuestionsPromptObject CONSTANT)
public:
    explicit ConnectionPrompts(MessageService& messages, QObject* parent = nullptr);

    bool isShown() const override { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }
    void showMessage(const QString& text) override;
    QCoro::Task<std::optional<QString>> askPassword(PasswordPromptModel model) override;
    QCoro::Task<bool> askHostKey(HostKeyPromptModel model, QObject* owner) override;
    QCoro::Task<std::optional<QStringList>> askLoginQuestions(LoginQuestionsPromptModel model,
                                                              QObject* owner) override;

    PasswordPrompt& passwordPrompt() { return m_password; }
    HostKeyTrustPrompt& hostKeyPrompt() { return m_hostKey; }
    LoginQuestionsPrompt& loginQuestionsPrompt() { return m_loginQuestions; }
    const PromptQueue& queue() const { return m_queue; }

private:
    QObject* passwordPromptObject() { return &m_password; }
    QObject* hostKeyPromptObject() { return &m_hostKey; }
    QObject* loginQuestionsPromptObject() { return &m_loginQuestions; }

    MessageService& m_messages;
    bool m_shown = true;
    // Before the prompts: it outlives them.
    PromptQueue m_queue;
    PasswordPrompt m_password;
    HostKeyTrustPrompt m_hostKey;
    LoginQuestionsPrompt m_loginQuestions;
};

} // namespace otterterm
