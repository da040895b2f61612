#include "ssh_agent_fixture.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace otterterm::test {

SshAgent::SshAgent()
    : m_socket(m_dir.path() + "/agent.sock") {
    const std::string log = m_dir.path() + "/agent.log";
    m_pid = startProcess({"ssh-agent", "-D", "-a", m_socket}, log);
    for (int i = 0; i < 500 && !std::filesystem::exists(m_socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (m_pid <= 0 || !std::filesystem::exists(m_socket))
        throw std::runtime_error("ssh-agent did not start: " + readFile(log));
    if (const char* previous = std::getenv("SSH_AUTH_SOCK"))
        m_previousSocket = previous;
    ::setenv("SSH_AUTH_SOCK", m_socket.c_str(), 1);
}

SshAgent::~SshAgent() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_previousSocket)
        ::setenv("SSH_AUTH_SOCK", m_previousSocket->c_str(), 1);
    else
        ::unsetenv("SSH_AUTH_SOCK");
}

bool SshAgent::add(const KeyPair& key, bool confirmEachUse) {
    if (confirmEachUse)
        return runProgram({"ssh-add", "-q", "-c", key.privateKeyPath}) == 0;
    return runProgram({"ssh-add", "-q", key.privateKeyPath}) == 0;
}

} // namespace otterterm::test
