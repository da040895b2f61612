#pragma once

#include "core/ssh/io_channel.h"
#include "core/ssh/ssh_channel.h"

#include <memory>

namespace otterterm::ssh {

// A shell or a command whose output streams to a UI-side SshChannel; reading stops while the UI
// side has too much of it unparsed.
class StreamChannel : public IoChannel {
public:
    StreamChannel(ssh_channel channel, ChannelActivity& activity, const std::shared_ptr<SshChannel>& handle)
        : IoChannel(channel, activity)
        , m_handle(handle)
        , m_flow(handle->flow()) {}

    bool pump(bool& more, std::string& error) override;
    void finish(const std::string& error) override;

private:
    std::weak_ptr<SshChannel> m_handle;
    std::shared_ptr<FlowControl> m_flow;
};

} // namespace otterterm::ssh
