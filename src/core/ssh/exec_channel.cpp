#include "core/ssh/exec_channel.h"

namespace otterterm::ssh {

bool ExecChannel::pump(bool& more, std::string& error) {
    if (!sendInput(error))
        return false;
    const auto always = [] { return true; };
    const auto collect = [this](const char* p, size_t n) { m_collected.append(p, n); };
    const auto discard = [](const char*, size_t) {};
    if (!readStream(false, m_stdoutEof, more, error, always, collect) ||
        !readStream(true, m_stderrEof, more, error, always, discard))
        return false;
    if (remoteClosed())
        return false;
    return !(m_stdoutEof && m_stderrEof);
}

void ExecChannel::finish(const std::string& error) {
    if (error.empty())
        m_result.resolve(QByteArray::fromStdString(m_collected));
    else
        m_result.reject(error);
}

} // namespace otterterm::ssh
