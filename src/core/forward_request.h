#pragma once

#include <string>

namespace otterterm {

enum class ForwardKind { local, remote, dynamic };

// One port forward as the user described it. The listen port is on this device for local and
// dynamic forwards and on the server for remote ones; a dynamic forward has no target.
struct ForwardSpec {
    ForwardKind kind = ForwardKind::local;
    int listenPort = 0;
    std::string targetHost;
    int targetPort = 0;

    // One line for lists, e.g. "L 8080 → localhost:80" or "D 1080 (SOCKS5)".
    std::string describe() const;
    bool operator==(const ForwardSpec&) const = default;
};

} // namespace otterterm
