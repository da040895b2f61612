#pragma once

#include "core/ssh/io_channel.h"

namespace otterterm::ssh {

// A direct-tcpip channel pumped to and from one end of a socket pair; the caller holds the other
// end (for example as the socket of the next connection in a jump chain).
class TunnelChannel : public IoChannel {
public:
    // Takes ownership of fd (non-blocking).
    TunnelChannel(ssh_channel channel, ChannelActivity& activity, int fd)
        : IoChannel(channel, activity)
        , m_fd(fd) {
        m_bulk = true;
    }
    ~TunnelChannel() override;

    bool pump(bool& more, std::string& error) override;
    void finish(const std::string&) override {}
    void addPollFds(std::vector<pollfd>& fds) const override;

protected:
    // Socket to channel: queues what the socket has, or the EOF once it ends.
    void readSocket(bool& more);
    // Channel output to the socket; false when the other end went away.
    bool writeSocket();
    // Whether the socket may be read this turn (its data is only taken while the channel can carry it).
    virtual bool mayReadSocket() const { return true; }

    int m_fd;
    std::string m_toSocket;
    bool m_socketReadEof = false;
    bool m_socketWriteShut = false;
};

} // namespace otterterm::ssh
