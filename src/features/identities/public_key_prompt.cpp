#include "features/identities/public_key_prompt.h"

#include <QCoroFuture>

namespace otterterm {

PublicKeyPrompt::PublicKeyPrompt(std::function<void(const QString&)> setClipboard,
                                 std::function<void(const QString&)> showMessage, QObject* parent)
    : AnsweredPrompt(parent)
    , m_setClipboard(std::move(setClipboard))
    , m_showMessage(std::move(showMessage)) {}

QCoro::Task<> PublicKeyPrompt::show(Identity identity) {
    if (!identity.publicKey)
        co_return;
    dismiss();
    m_publicKey = *identity.publicKey;
    QFuture<bool> closed = present(QStringLiteral("Public key — ") + identity.label);
    emit changed();
    co_await closed;
}

void PublicKeyPrompt::copy() {
    if (!isOpen())
        return;
    m_setClipboard(m_publicKey);
    m_showMessage(QStringLiteral("Public key copied"));
}

void PublicKeyPrompt::dismiss() {
    close(true);
}

} // namespace otterterm
