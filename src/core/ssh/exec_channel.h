#pragma once

#include "core/ssh/async_result.h"
#include "core/ssh/io_channel.h"

#include <QByteArray>

namespace otterterm::ssh {

// A command whose whole stdout is the result once its channel ends; stderr is dropped.
class ExecChannel : public IoChannel {
public:
    ExecChannel(ssh_channel channel, ChannelActivity& activity, AsyncResult<QByteArray> result)
        : IoChannel(channel, activity)
        , m_result(std::move(result)) {}

    bool pump(bool& more, std::string& error) override;
    void finish(const std::string& error) override;

private:
    AsyncResult<QByteArray> m_result;
    std::string m_collected;
};

} // namespace otterterm::ssh
