#pragma once

#include "core/socks5.h"
#include "core/ssh/tunnel_channel.h"

#include <memory>
#include <netdb.h>
#include <string>

namespace otterterm::ssh {

// One connection of a port forward: a TCP socket on this device piped to an SSH channel. Before the
// pipe runs, a local connection may first speak SOCKS5 (dynamic forwards), then waits for its
// direct-tcpip channel to open; a connection forwarded from the server first connects its socket
// here (remote forwards). Nothing here blocks the connection's thread.
class ForwardChannel : public TunnelChannel {
public:
    // A local connection (fd) that leads to host:port reached from the server.
    static std::unique_ptr<ForwardChannel> toTarget(ssh_session session, ChannelActivity& activity, int fd,
                                                    const std::string& host, int port);
    // A local connection (fd) of the SOCKS5 proxy.
    static std::unique_ptr<ForwardChannel> socks(ssh_session session, ChannelActivity& activity, int fd);
    // A forwarded channel from the server that leads to host:port reached from here; null when no
    // connection can even be started (the channel is then freed).
    static std::unique_ptr<ForwardChannel> fromServer(ssh_channel channel, ChannelActivity& activity,
                                                      const std::string& host, int port);
    ~ForwardChannel() override;

    bool pump(bool& more, std::string& error) override;
    void addPollFds(std::vector<pollfd>& fds) const override;

private:
    enum class Phase { socks, opening, connecting, piping };

    ForwardChannel(ssh_channel channel, ChannelActivity& activity, int fd, Phase phase);

    // Reads the SOCKS5 request; false once the connection is refused and dropped.
    bool serveSocks(bool& more);
    // Waits for the direct-tcpip channel; false when it cannot be opened.
    bool openChannel();
    // Waits for the socket to the target, trying each address in turn; false when none answers.
    bool connectSocket();
    bool startConnect();
    // Sends a short reply straight away (the socket is new, so it has room).
    void reply(std::string_view bytes) const;
    bool mayReadSocket() const override;

    ssh_channel m_channel;
    Phase m_phase;
    std::string m_host;
    int m_port = 0;
    Socks5Handshake m_handshake;
    std::string m_openReply;
    std::string m_failReply;
    addrinfo* m_addresses = nullptr;
    addrinfo* m_nextAddress = nullptr;
};

} // namespace otterterm::ssh
