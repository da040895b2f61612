#include "features/forwards/forwards_sheet.h"

#include "core/port_forward.h"
#include "core/ssh_session.h"

#include <QVariantMap>

namespace otterterm {

namespace {

QString kindIcon(ForwardKind kind) {
    switch (kind) {
    case ForwardKind::local:
        return QStringLiteral("↙");
    case ForwardKind::remote:
        return QStringLiteral("↗");
    case ForwardKind::dynamic:
        return QStringLiteral("⑂");
    }
    return {};
}

} // namespace

ForwardsSheet::ForwardsSheet(std::function<void(const QString&)> showMessage, QObject* parent)
    : QObject(parent)
    , m_showMessage(std::move(showMessage)) {}

QVariantList ForwardsSheet::forwards() const {
    QVariantList rows;
    if (!m_manager)
        return rows;
    for (const auto& forward : m_manager->forwards()) {
        rows.append(
            QVariantMap{{QStringLiteral("icon"), kindIcon(forward->spec().kind)},
                        {QStringLiteral("text"), QString::fromStdString(forward->spec().describe())}});
    }
    return rows;
}

void ForwardsSheet::showForwardsSheet(QObject* session) {
    auto* shown = qobject_cast<SshSession*>(session);
    PortForwardManager* manager = shown ? shown->forwards() : nullptr;
    if (!manager) {
        m_showMessage(QStringLiteral("Not connected"));
        return;
    }
    close();
    m_open = true;
    m_manager = manager;
    m_sessionTitle = shown->title();
    m_watches = {connect(manager, &PortForwardManager::changed, this, &ForwardsSheet::changed),
                 connect(manager, &QObject::destroyed, this, &ForwardsSheet::close)};
    emit changed();
}

QCoro::Task<> ForwardsSheet::addForward() {
    QPointer<ForwardsSheet> self(this);
    QPointer<PortForwardManager> manager = m_manager;
    const std::optional<ForwardSpec> spec = co_await m_dialog.ask();
    if (!self || !spec || !manager)
        co_return;
    try {
        co_await manager->start(*spec);
    } catch (const std::exception& error) {
        if (self)
            m_showMessage(QStringLiteral("Failed to start forward: ") + QString::fromUtf8(error.what()));
    }
}

void ForwardsSheet::stop(int row) {
    if (!m_manager || row < 0 || size_t(row) >= m_manager->forwards().size())
        return;
    m_manager->stop(m_manager->forwards()[size_t(row)]);
}

void ForwardsSheet::close() {
    for (const auto& watch : std::exchange(m_watches, {}))
        disconnect(watch);
    m_manager.clear();
    if (!m_open)
        return;
    m_open = false;
    m_dialog.cancel();
    emit changed();
}

} // namespace otterterm
