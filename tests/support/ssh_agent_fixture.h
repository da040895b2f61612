#pragma once

#include "sshd_fixture.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace otterterm::test {

// A real ssh-agent listening on its own socket in a temporary directory, stopped on destruction.
// While it lives, SSH_AUTH_SOCK names its socket; the variable's earlier value comes back after.
class SshAgent {
public:
    // Throws std::runtime_error when the agent does not come up.
    SshAgent();
    ~SshAgent();
    SshAgent(const SshAgent&) = delete;
    SshAgent& operator=(const SshAgent&) = delete;

    // ssh-add of the key's file; false when the agent did not take it. A key that needs each use
    // confirmed is never signed with here (there is nobody to confirm).
    bool add(const KeyPair& key, bool confirmEachUse = false);
    const std::string& socketPath() const { return m_socket; }

private:
    TempDir m_dir;
    std::string m_socket;
    pid_t m_pid = -1;
    std::optional<std::string> m_previousSocket;
};

} // namespace otterterm::test
