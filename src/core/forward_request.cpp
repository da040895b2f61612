/*
 * Renders a ForwardSpec as one list label: a kind letter and the listen port, then an arrow to
 * host:port, or the SOCKS5 marker for a dynamic forward.
 */
#include "core/forward_request.h"

namespace otterterm {

std::string ForwardSpec::describe() const {
    const std::string port = std::to_string(listenPort);
    const std::string target = " \u2192 " + targetHost + ":" + std::to_string(targetPort);
    switch (kind) {
    case ForwardKind::local:
        return "L " + port + target;
    case ForwardKind::remote:
        return "R " + port + target;
    case ForwardKind::dynamic:
        return "D " + port + " (SOCKS5)";
    }
    return {};
}

} // namespace otterterm
