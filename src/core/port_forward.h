#pragma once

#include "core/forward_request.h"
#include "core/ssh/ssh_connection.h"

#include <QCoroTask>
#include <QObject>
#include <memory>
#include <vector>

namespace otterterm {

// A running forward: what it was started from and the way to stop it.
class ActiveForward {
public:
    ActiveForward(ForwardSpec spec, ssh::SshConnection& connection, int id)
        : m_spec(std::move(spec))
        , m_connection(connection)
        , m_id(id) {}

    const ForwardSpec& spec() const { return m_spec; }
    // Stops taking connections and releases the listening port (or the server's); connections
    // already running go on until either side closes them.
    ssh::AsyncResult<ssh::Unit> stop() { return m_connection.stopForward(m_id); }

private:
    ForwardSpec m_spec;
    ssh::SshConnection& m_connection;
    int m_id;
};

// The port forwards of one session, in start order. They run on the session's SSH connection (its
// I/O thread starts them by kind); the manager does not watch the connection, so a forward whose
// connection is gone stays listed until it is stopped. Lives on the UI thread.
class PortForwardManager : public QObject {
    Q_OBJECT
public:
    explicit PortForwardManager(ssh::SshConnection& connection, QObject* parent = nullptr)
        : QObject(parent)
        , m_connection(connection) {}

    const std::vector<std::shared_ptr<ActiveForward>>& forwards() const { return m_forwards; }

    // Throws Error when the forward cannot start; then nothing is added.
    QCoro::Task<std::shared_ptr<ActiveForward>> start(ForwardSpec spec);
    QCoro::Task<> stop(std::shared_ptr<ActiveForward> forward);
    // Stops every forward in list order, then empties the list without telling observers.
    QCoro::Task<> stopAll();

signals:
    void changed();

private:
    // Stops one forward; on a connection that is already closed there is nothing left to stop.
    static QCoro::Task<> stopQuietly(std::shared_ptr<ActiveForward> forward);

    ssh::SshConnection& m_connection;
    std::vector<std::shared_ptr<ActiveForward>> m_forwards;
};

} // namespace otterterm
