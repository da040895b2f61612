#pragma once

#include <atomic>
#include <string>

namespace otterterm::ssh {

// Opens TCP to host:port, trying each resolved address in turn, with no timeout of its own. A
// connect under way gives up once stop is set and wakeFd (an eventfd) becomes readable.
class TcpConnector {
public:
    TcpConnector(int wakeFd, const std::atomic<bool>& stop)
        : m_wakeFd(wakeFd)
        , m_stop(stop) {}

    // The connected non-blocking socket; -1 with the reason in error.
    int connect(const std::string& host, int port, std::string& error) const;

private:
    // Waits for a non-blocking connect of s to finish; 0 or -1 with errno set.
    int finishConnect(int s) const;

    int m_wakeFd;
    const std::atomic<bool>& m_stop;
};

} // namespace otterterm::ssh
