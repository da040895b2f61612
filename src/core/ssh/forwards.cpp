#include "core/ssh/forwards.h"

#include "core/ssh/forward_channel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

// Declared in libssh/server.h, which would pull in the whole server API.
extern "C" int ssh_send_keepalive(ssh_session session);

namespace otterterm::ssh {

namespace {

// libssh keeps one global request at a time, and the keep-alive is one: a blocking keep-alive first
// takes the answer to any that is outstanding, so the answer read next is this request's own.
template <typename Fn> int globalRequest(ssh_session session, Fn request) {
    ssh_set_blocking(session, 1);
    ssh_send_keepalive(session);
    const int rc = request();
    ssh_set_blocking(session, 0);
    return rc;
}

// libssh 0.10 marks this call deprecated but offers no other way for a client to take the
// connections of its remote forwards.
ssh_channel acceptForwarded(ssh_session session, int& port) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return ssh_channel_accept_forward(session, 0, &port);
#pragma GCC diagnostic pop
}

} // namespace

Forwards::~Forwards() {
    closeAll();
}

int Forwards::listen(const ForwardSpec& spec, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(spec.listenPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        error =
            "Could not listen on 127.0.0.1:" + std::to_string(spec.listenPort) + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const int id = ++m_nextId;
    m_listeners.emplace(id, Listener{fd, spec});
    return id;
}

int Forwards::startLocal(const ForwardSpec& spec, std::string& error) {
    return listen(spec, error);
}

int Forwards::startDynamic(const ForwardSpec& spec, std::string& error) {
    return listen(spec, error);
}

int Forwards::startRemote(ssh_session session, const ForwardSpec& spec, std::string& error) {
    const int rc = globalRequest(
        session, [&] { return ssh_channel_listen_forward(session, "", spec.listenPort, nullptr); });
    if (rc != SSH_OK) {
        error = "Exception: Server refused remote forward on port " + std::to_string(spec.listenPort);
        return -1;
    }
    const int id = ++m_nextId;
    m_remote.emplace(id, spec);
    return id;
}

void Forwards::stop(ssh_session session, int id) {
    if (auto it = m_listeners.find(id); it != m_listeners.end()) {
        ::close(it->second.fd);
        m_listeners.erase(it);
    } else if (auto remote = m_remote.find(id); remote != m_remote.end()) {
        const int port = remote->second.listenPort;
        m_remote.erase(remote);
        if (session)
            globalRequest(session, [&] { return ssh_channel_cancel_forward(session, "", port); });
    }
}

void Forwards::addPollFds(std::vector<pollfd>& fds) const {
    for (const auto& [id, listener] : m_listeners)
        fds.push_back({listener.fd, POLLIN, 0});
}

void Forwards::notePolled(const pollfd* fds) {
    for (auto& [id, listener] : m_listeners)
        listener.ready = (fds++)->revents != 0;
}

void Forwards::acceptConnections(ssh_session session) {
    for (auto& [id, listener] : m_listeners) {
        if (!std::exchange(listener.ready, false))
            continue;
        while (true) {
            const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            if (listener.spec.kind == ForwardKind::dynamic)
                m_adopt(ForwardChannel::socks(session, m_activity, fd));
            else
                m_adopt(ForwardChannel::toTarget(session, m_activity, fd, listener.spec.targetHost,
                                                 listener.spec.targetPort));
        }
    }
    if (m_remote.empty())
        return;
    int port = 0;
    while (ssh_channel channel = acceptForwarded(session, port)) {
        const auto it = std::find_if(m_remote.begin(), m_remote.end(),
                                     [port](const auto& entry) { return entry.second.listenPort == port; });
        if (it == m_remote.end()) {
            ssh_channel_close(channel);
            ssh_channel_free(channel);
            continue;
        }
        if (auto forward =
                ForwardChannel::fromServer(channel, m_activity, it->second.targetHost, it->second.targetPort))
            m_adopt(std::move(forward));
    }
}

void Forwards::closeAll() {
    for (const auto& [id, listener] : m_listeners)
        ::close(listener.fd);
    m_listeners.clear();
    m_remote.clear();
}

} // namespace otterterm::ssh
