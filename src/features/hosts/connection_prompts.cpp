#include "features/hosts/connection_prompts.h"

#include "platform/message_service.h"

#include <QCoroSignal>

namespace otterterm {

ConnectionPrompts::ConnectionPrompts(MessageService& messages, QObject* parent)
    : ConnectionContext(parent)
    , m_messages(messages) {}

void ConnectionPrompts::showMessage(const QString& text) {
    m_messages.show(text);
}

QCoro::Task<std::optional<QString>> ConnectionPrompts::askPassword(PasswordPromptModel model) {
    const int id = ++m_nextRequest;
    const QVariantMap prompt{{QStringLiteral("title"), model.title},
                             {QStringLiteral("fieldLabel"), model.fieldLabel},
                             {QStringLiteral("cancelLabel"), model.cancelLabel},
                             {QStringLiteral("confirmLabel"), model.confirmLabel}};
    emit passwordRequested(id, prompt);
    while (true) {
        const auto [answeredId, given, password] = co_await qCoro(this, &ConnectionPrompts::passwordAnswered);
        if (answeredId == id)
            co_return given ? std::optional<QString>(password) : std::nullopt;
    }
}

QCoro::Task<bool> ConnectionPrompts::askHostKey(HostKeyPromptModel model) {
    const int id = ++m_nextRequest;
    const QVariantMap prompt{{QStringLiteral("changed"), model.changed},
                             {QStringLiteral("icon"), model.icon},
                             {QStringLiteral("title"), model.title},
                             {QStringLiteral("warning"), model.warning},
                             {QStringLiteral("address"), model.address},
                             {QStringLiteral("keyType"), model.keyType},
                             {QStringLiteral("fingerprint"), model.fingerprint},
                             {QStringLiteral("rejectLabel"), model.rejectLabel},
                             {QStringLiteral("acceptLabel"), model.acceptLabel}};
    emit hostKeyRequested(id, prompt);
    while (true) {
        const auto [answeredId, accepted] = co_await qCoro(this, &ConnectionPrompts::hostKeyAnswered);
        if (answeredId == id)
            co_return accepted;
    }
}

void ConnectionPrompts::answerPassword(int requestId, bool given, const QString& password) {
    emit passwordAnswered(requestId, given, password);
}

void ConnectionPrompts::answerHostKey(int requestId, bool accepted) {
    emit hostKeyAnswered(requestId, accepted);
}

} // namespace otterterm
