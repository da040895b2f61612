#include "core/ssh/forward_channel.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace otterterm::ssh {

namespace {
// SOCKS requests are small: a client that sends more than this without finishing one is dropped.
constexpr size_t kMaxHandshake = 1024;

void noDelay(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
} // namespace

ForwardChannel::ForwardChannel(ssh_channel channel, ChannelActivity& activity, int fd, Phase phase)
    : TunnelChannel(channel, activity, fd)
    , m_channel(channel)
    , m_phase(phase) {}

ForwardChannel::~ForwardChannel() {
    if (m_addresses)
        freeaddrinfo(m_addresses);
}

std::unique_ptr<ForwardChannel> ForwardChannel::toTarget(ssh_session session, ChannelActivity& activity,
                                                         int fd, const std::string& host, int port) {
    noDelay(fd);
    std::unique_ptr<ForwardChannel> forward(
        new ForwardChannel(ssh_channel_new(session), activity, fd, Phase::opening));
    forward->m_host = host;
    forward->m_port = port;
    return forward;
}

std::unique_ptr<ForwardChannel> ForwardChannel::socks(ssh_session session, ChannelActivity& activity,
                                                      int fd) {
    noDelay(fd);
    return std::unique_ptr<ForwardChannel>(
        new ForwardChannel(ssh_channel_new(session), activity, fd, Phase::socks));
}

std::unique_ptr<ForwardChannel> ForwardChannel::fromServer(ssh_channel channel, ChannelActivity& activity,
                                                           const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) {
        ssh_channel_close(channel);
        ssh_channel_free(channel);
        return nullptr;
    }
    std::unique_ptr<ForwardChannel> forward(new ForwardChannel(channel, activity, -1, Phase::connecting));
    forward->m_addresses = addresses;
    forward->m_nextAddress = addresses;
    if (!forward->startConnect()) {
        forward->release(true);
        return nullptr;
    }
    return forward;
}

bool ForwardChannel::pump(bool& more, std::string& error) {
    switch (m_phase) {
    case Phase::socks:
        if (!serveSocks(more))
            return false;
        if (m_phase != Phase::opening)
            return true;
        [[fallthrough]];
    case Phase::opening:
        if (!openChannel())
            return false;
        if (m_phase != Phase::piping)
            return true;
        break;
    case Phase::connecting:
        if (!connectSocket())
            return false;
        if (m_phase != Phase::piping)
            return true;
        break;
    case Phase::piping:
        break;
    }
    return TunnelChannel::pump(more, error);
}

void ForwardChannel::addPollFds(std::vector<pollfd>& fds) const {
    switch (m_phase) {
    case Phase::socks:
        fds.push_back({m_fd, POLLIN, 0});
        break;
    case Phase::opening:
        break; // the answer comes on the session socket
    case Phase::connecting:
        fds.push_back({m_fd, POLLOUT, 0});
        break;
    case Phase::piping:
        TunnelChannel::addPollFds(fds);
        break;
    }
}

bool ForwardChannel::serveSocks(bool& more) {
    char buf[kReadChunk];
    const ssize_t n = ::read(m_fd, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        return false;
    if (n < 0)
        return true;
    m_handshake.buffer.append(buf, static_cast<size_t>(n));
    more = true;
    while (true) {
        const Socks5Result result = consume(m_handshake);
        if (std::holds_alternative<Socks5Greeting>(result)) {
            reply({kSocks5NoAuth, sizeof kSocks5NoAuth});
            continue;
        }
        if (const auto* connect = std::get_if<Socks5Connect>(&result)) {
            m_host = connect->host;
            m_port = connect->port;
            m_openReply.assign(kSocks5Succeeded, sizeof kSocks5Succeeded);
            m_failReply.assign(kSocks5GeneralFailure, sizeof kSocks5GeneralFailure);
            // What followed the request goes out first once the channel is open; the socket is not
            // read again until then, so later data keeps its place behind it.
            queueInput(m_handshake.buffer);
            m_handshake = {};
            m_phase = Phase::opening;
            return true;
        }
        if (std::holds_alternative<Socks5Error>(result))
            return false;
        return m_handshake.buffer.size() <= kMaxHandshake;
    }
}

bool ForwardChannel::openChannel() {
    const int rc = ssh_channel_open_forward(m_channel, m_host.c_str(), m_port, "localhost", 0);
    if (rc == SSH_AGAIN)
        return true;
    if (rc != SSH_OK) {
        reply(m_failReply);
        return false;
    }
    m_toSocket = std::exchange(m_openReply, {});
    m_phase = Phase::piping;
    return true;
}

bool ForwardChannel::startConnect() {
    for (; m_nextAddress; m_nextAddress = m_nextAddress->ai_next) {
        const addrinfo* ai = m_nextAddress;
        const int s =
            ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (s < 0)
            continue;
        if (::connect(s, ai->ai_addr, ai->ai_addrlen) == 0 || errno == EINPROGRESS) {
            m_fd = s;
            m_nextAddress = m_nextAddress->ai_next;
            return true;
        }
        ::close(s);
    }
    return false;
}

bool ForwardChannel::connectSocket() {
    pollfd p{m_fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) <= 0)
        return true;
    int soError = 0;
    socklen_t len = sizeof soError;
    getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    if (soError == 0) {
        noDelay(m_fd);
        m_phase = Phase::piping;
        return true;
    }
    ::close(std::exchange(m_fd, -1));
    return startConnect();
}

void ForwardChannel::reply(std::string_view bytes) const {
    if (!bytes.empty()) [[maybe_unused]]
        auto n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

bool ForwardChannel::mayReadSocket() const {
    // Forwarded data waits while the session's own output is backed up, so it never queues in
    // front of the keystrokes of the shell on the same connection.
    return !(ssh_get_poll_flags(ssh_channel_get_session(m_channel)) & SSH_WRITE_PENDING);
}

} // namespace otterterm::ssh
