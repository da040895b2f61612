#pragma once

#include "core/forward_request.h"
#include "core/ssh/io_channel.h"

#include <functional>
#include <libssh/libssh.h>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace otterterm::ssh {

// The port forwards of one connection, on its I/O thread: the listening sockets of local and dynamic
// forwards and the remote forwards the server listens for. Every connection they bring becomes a
// ForwardChannel handed to adopt, so it is served like any other channel of the connection.
class Forwards {
public:
    using Adopt = std::function<void(std::unique_ptr<IoChannel>)>;

    Forwards(ChannelActivity& activity, Adopt adopt)
        : m_activity(activity)
        , m_adopt(std::move(adopt)) {}
    ~Forwards();
    Forwards(const Forwards&) = delete;
    Forwards& operator=(const Forwards&) = delete;

    // Each returns the forward's id, or -1 with the reason in error.
    int startLocal(const ForwardSpec& spec, std::string& error);
    int startDynamic(const ForwardSpec& spec, std::string& error);
    int startRemote(ssh_session session, const ForwardSpec& spec, std::string& error);
    // Stops taking connections; those already piped go on. session is null once the transport is gone.
    void stop(ssh_session session, int id);

    void addPollFds(std::vector<pollfd>& fds) const;
    // The revents of what addPollFds added, from fds on: only listeners that poll() found ready are
    // asked for connections.
    void notePolled(const pollfd* fds);
    void acceptConnections(ssh_session session);
    void closeAll();

private:
    struct Listener {
        int fd;
        ForwardSpec spec;
        bool ready = false;
    };

    int listen(const ForwardSpec& spec, std::string& error);

    ChannelActivity& m_activity;
    Adopt m_adopt;
    std::map<int, Listener> m_listeners;
    std::map<int, ForwardSpec> m_remote;
    int m_nextId = 0;
};

} // namespace otterterm::ssh
