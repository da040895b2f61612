#pragma once

#include "features/hosts/connection_flow.h"
#include "features/prompts/queued_prompt.h"

namespace otterterm {

// The dialog that asks whether to trust an unknown or changed host key: "Reject" or "Accept" /
// "Accept anyway". It does not close on a click outside; closing it without an answer rejects.
class HostKeyTrustPrompt : public QueuedPrompt<HostKeyPromptModel, bool> {
    Q_OBJECT
    // The key differs from the one accepted before: drawn as an alarm.
    Q_PROPERTY(bool keyChanged READ keyChanged NOTIFY changed)
    // "warning" for a changed key, "key" for an unknown one.
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString warning READ warning NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    // The key type, a line break and the fingerprint.
    Q_PROPERTY(QString details READ details NOTIFY changed)
    Q_PROPERTY(QString rejectLabel READ rejectLabel NOTIFY changed)
    Q_PROPERTY(QString acceptLabel READ acceptLabel NOTIFY changed)
public:
    explicit HostKeyTrustPrompt(PromptQueue& queue, QObject* parent = nullptr);
    ~HostKeyTrustPrompt() override { withdraw(); }

    bool keyChanged() const { return model().changed; }
    const QString& icon() const { return model().icon; }
    const QString& warning() const { return model().warning; }
    const QString& address() const { return model().address; }
    QString details() const { return model().keyType + QLatin1Char('\n') + model().fingerprint; }
    const QString& rejectLabel() const { return model().rejectLabel; }
    const QString& acceptLabel() const { return model().acceptLabel; }

    // True when accepted. The question goes away unanswered (false) when its owner is destroyed.
    QCoro::Task<bool> ask(HostKeyPromptModel model, QObject* owner);

    Q_INVOKABLE void answer(bool accepted);
};

} // namespace otterterm
