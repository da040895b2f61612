#pragma once

#include "core/forward_request.h"
#include "features/prompts/bound_prompt.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

namespace otterterm {

// The forward dialog's fields checked on "Start": the forward to start, or the text under each
// field. Fields the kind hides are not checked.
struct ForwardCheck {
    std::optional<ForwardSpec> spec; // target host trimmed; a SOCKS forward has no target
    QString listenPortError;
    QString targetHostError;
    QString targetPortError;
};
ForwardCheck checkForwardFields(ForwardKind kind, const QString& listenPort, const QString& targetHost,
                                const QString& targetPort);

// The "New port forward" dialog: the choice of kind, the listen port and, for local and remote
// forwards, the target. The fields keep what was typed when the kind changes.
class ForwardDialog : public AnsweredPrompt<std::optional<ForwardSpec>> {
    Q_OBJECT
    // 0 local, 1 remote, 2 SOCKS: the order of kindLabels.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString listenPortLabel READ listenPortLabel NOTIFY changed)
    Q_PROPERTY(bool targetShown READ targetShown NOTIFY changed)
    Q_PROPERTY(QString listenPort READ listenPort WRITE setListenPort NOTIFY changed)
    Q_PROPERTY(QString targetHost READ targetHost WRITE setTargetHost NOTIFY changed)
    Q_PROPERTY(QString targetPort READ targetPort WRITE setTargetPort NOTIFY changed)
    Q_PROPERTY(QString listenPortError READ listenPortError NOTIFY changed)
    Q_PROPERTY(QString targetHostError READ targetHostError NOTIFY changed)
    Q_PROPERTY(QString targetPortError READ targetPortError NOTIFY changed)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
public:
    using AnsweredPrompt::AnsweredPrompt;
    ~ForwardDialog() override { cancel(); }

    int kind() const { return int(m_kind); }
    void setKind(int kind);
    QStringList kindLabels() const;
    QString explanation() const;
    QString listenPortLabel() const;
    bool targetShown() const { return m_kind != ForwardKind::dynamic; }
    const QString& listenPort() const { return m_listenPort; }
    void setListenPort(const QString& text);
    const QString& targetHost() const { return m_targetHost; }
    void setTargetHost(const QString& text);
    const QString& targetPort() const { return m_targetPort; }
    void setTargetPort(const QString& text);
    const QString& listenPortError() const { return m_check.listenPortError; }
    const QString& targetHostError() const { return m_check.targetHostError; }
    const QString& targetPortError() const { return m_check.targetPortError; }
    QString cancelLabel() const { return QStringLiteral("Cancel"); }
    QString confirmLabel() const { return QStringLiteral("Start"); }

    // Opens the dialog with fresh fields; the forward to start once "Start" finds them valid, none
    // when cancelled. A dialog still open is cancelled first.
    QCoro::Task<std::optional<ForwardSpec>> ask();

    // "Start": closes with the forward when the shown fields are valid, else shows the errors.
    Q_INVOKABLE void submit();
    // "Cancel", Escape or a click outside.
    Q_INVOKABLE void cancel();

private:
    void setField(QString& field, const QString& text);

    ForwardKind m_kind = ForwardKind::local;
    QString m_listenPort;
    QString m_targetHost;
    QString m_targetPort;
    ForwardCheck m_check;
};

} // namespace otterterm
