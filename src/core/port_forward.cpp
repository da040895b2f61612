#include "core/port_forward.h"

#include <QPointer>

namespace otterterm {

QCoro::Task<std::shared_ptr<ActiveForward>> PortForwardManager::start(ForwardSpec spec) {
    QPointer<PortForwardManager> self(this);
    ssh::SshConnection& connection = m_connection;
    const int id = co_await connection.startForward(spec);
    auto forward = std::make_shared<ActiveForward>(std::move(spec), connection, id);
    if (self) {
        m_forwards.push_back(forward);
        emit changed();
    }
    co_return forward;
}

QCoro::Task<> PortForwardManager::stopQuietly(std::shared_ptr<ActiveForward> forward) {
    try {
        co_await forward->stop();
    } catch (const Error&) {
    }
}

QCoro::Task<> PortForwardManager::stop(std::shared_ptr<ActiveForward> forward) {
    QPointer<PortForwardManager> self(this);
    co_await stopQuietly(forward);
    if (!self)
        co_return;
    std::erase(m_forwards, forward);
    emit changed();
}

QCoro::Task<> PortForwardManager::stopAll() {
    QPointer<PortForwardManager> self(this);
    const auto forwards = m_forwards;
    for (const auto& forward : forwards) {
        if (!self)
            co_return; // the session and its connection are gone with it
        co_await stopQuietly(forward);
    }
    if (self)
        m_forwards.clear();
}

} // namespace otterterm
