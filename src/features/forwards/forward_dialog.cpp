#include "features/forwards/forward_dialog.h"

#include "features/prompts/field_checks.h"

#include <QCoroFuture>

namespace otterterm {

ForwardCheck checkForwardFields(ForwardKind kind, const QString& listenPort, const QString& targetHost,
                                const QString& targetPort) {
    ForwardCheck check;
    check.listenPortError = validatePort(listenPort);
    const bool hasTarget = kind != ForwardKind::dynamic;
    if (hasTarget) {
        check.targetHostError = requiredError(targetHost);
        check.targetPortError = validatePort(targetPort);
    }
    if (!check.listenPortError.isEmpty() || !check.targetHostError.isEmpty() ||
        !check.targetPortError.isEmpty())
        return check;
    ForwardSpec spec;
    spec.kind = kind;
    spec.listenPort = *parsePort(listenPort);
    if (hasTarget) {
        spec.targetHost = targetHost.trimmed().toStdString();
        spec.targetPort = *parsePort(targetPort);
    }
    check.spec = std::move(spec);
    return check;
}

void ForwardDialog::setKind(int kind) {
    if (kind < int(ForwardKind::local) || kind > int(ForwardKind::dynamic) || kind == int(m_kind))
        return;
    m_kind = ForwardKind(kind);
    emit changed();
}

QStringList ForwardDialog::kindLabels() const {
    return {QStringLiteral("Local"), QStringLiteral("Remote"), QStringLiteral("SOCKS")};
}

QString ForwardDialog::explanation() const {
    switch (m_kind) {
    case ForwardKind::local:
        return QStringLiteral("Local port → destination reached from the server");
    case ForwardKind::remote:
        return QStringLiteral("Server port → destination reached from this device");
    case ForwardKind::dynamic:
        return QStringLiteral("SOCKS5 proxy on a local port, tunneled via the server");
    }
    return {};
}

QString ForwardDialog::listenPortLabel() const {
    return m_kind == ForwardKind::remote ? QStringLiteral("Server listen port")
                                         : QStringLiteral("Local listen port");
}

void ForwardDialog::setField(QString& field, const QString& text) {
    if (field == text)
        return;
    field = text;
    emit changed();
}

void ForwardDialog::setListenPort(const QString& text) {
    setField(m_listenPort, text);
}

void ForwardDialog::setTargetHost(const QString& text) {
    setField(m_targetHost, text);
}

void ForwardDialog::setTargetPort(const QString& text) {
    setField(m_targetPort, text);
}

QCoro::Task<std::optional<ForwardSpec>> ForwardDialog::ask() {
    cancel();
    m_kind = ForwardKind::local;
    m_listenPort.clear();
    m_targetHost = QStringLiteral("localhost");
    m_targetPort.clear();
    m_check = {};
    QFuture<std::optional<ForwardSpec>> answer = present(QStringLiteral("New port forward"));
    emit changed();
    co_return co_await answer;
}

void ForwardDialog::submit() {
    if (!isOpen())
        return;
    m_check = checkForwardFields(m_kind, m_listenPort, m_targetHost, m_targetPort);
    if (!m_check.spec) {
        emit changed();
        return;
    }
    close(m_check.spec);
}

void ForwardDialog::cancel() {
    close(std::nullopt);
}

} // namespace otterterm
