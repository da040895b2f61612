#pragma once

#include <libssh/libssh.h>
#include <string>

namespace otterterm::ssh {

// libssh's text for the last failure of a session.
inline std::string sessionError(ssh_session session) {
    const char* e = session ? ssh_get_error(session) : nullptr;
    return e && *e ? e : "The connection was lost";
}

} // namespace otterterm::ssh
