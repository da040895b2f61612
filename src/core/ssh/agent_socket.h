#pragma once

#include <string>

namespace otterterm::ssh {

// A non-blocking connection to the ssh-agent listening on the Unix socket at path; -1 when it cannot
// be reached at once.
int connectToAgent(const std::string& path);

} // namespace otterterm::ssh
