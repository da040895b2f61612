#pragma once

#include "data/db/records.h"
#include "features/prompts/bound_prompt.h"

#include <QCoroTask>
#include <functional>

namespace otterterm {

// The public-key dialog of a generated key: the key's line, "Copy" (to the clipboard) and "Close".
class PublicKeyPrompt : public AnsweredPrompt<bool> {
    Q_OBJECT
    Q_PROPERTY(QString publicKey READ publicKey NOTIFY changed)
    Q_PROPERTY(QString copyLabel READ copyLabel CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
public:
    PublicKeyPrompt(std::function<void(const QString&)> setClipboard,
                    std::function<void(const QString&)> showMessage, QObject* parent = nullptr);
    ~PublicKeyPrompt() override { dismiss(); }

    const QString& publicKey() const { return m_publicKey; }
    QString copyLabel() const { return QStringLiteral("Copy"); }
    QString closeLabel() const { return QStringLiteral("Close"); }

    // Shows the identity's public key until the dialog is closed. An identity without one shows
    // nothing.
    QCoro::Task<> show(Identity identity);

    Q_INVOKABLE void copy();
    // "Close", Escape or a click outside.
    Q_INVOKABLE void dismiss();

private:
    std::function<void(const QString&)> m_setClipboard;
    std::function<void(const QString&)> m_showMessage;
    QString m_publicKey;
};

} // namespace otterterm
