#pragma once

#include "core/ssh/io_channel.h"
#include "core/ssh/sftp_packet.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace otterterm::ssh {

class SftpTransfer;

// The "sftp" subsystem of one connection, spoken by ourselves (version 3) on the connection's I/O
// thread. Any number of requests may be in flight; each reply goes to the handler of its request.
class SftpChannel : public IoChannel {
public:
    using ReplyHandler = std::function<void(sftp::PacketType type, sftp::PacketReader& body)>;
    // Called once, when the server has answered the version (and, when it offers them, its limits),
    // or with the error when the channel ended first.
    using ReadyHandler = std::function<void(const std::string* error)>;

    // ended runs when the channel is over, whatever the reason.
    SftpChannel(ssh_channel channel, ChannelActivity& activity, ReadyHandler ready,
                std::function<void()> ended);
    ~SftpChannel() override;

    bool pump(bool& more, std::string& error) override;
    void finish(const std::string& error) override;

    // Sends a request whose fields fill() writes after the id; handler gets the reply.
    void request(sftp::PacketType type, const std::function<void(sftp::PacketWriter&)>& fill,
                 ReplyHandler handler);
    // A request answered by a status: done gets null on success, else the server's text.
    void requestStatus(sftp::PacketType type, const std::function<void(sftp::PacketWriter&)>& fill,
                       std::function<void(const std::string* error)> done);

    // Transfers ask for more as their replies come in; each is dropped once it has finished.
    void startTransfer(int id, std::shared_ptr<SftpTransfer> transfer);
    void cancelTransfer(int id);

    // Request sizes: ours, or smaller when the server's limits say so.
    uint32_t readSize() const { return m_readSize; }
    uint32_t writeSize() const { return m_writeSize; }

private:
    void handlePacket(const sftp::Frame& frame, std::string& error);
    void askLimits();

    ReadyHandler m_ready;
    std::function<void()> m_ended;
    std::string m_in;
    std::unordered_map<uint32_t, ReplyHandler> m_pending;
    uint32_t m_nextId = 1;
    bool m_versionSeen = false;
    std::map<int, std::shared_ptr<SftpTransfer>> m_transfers;
    uint32_t m_readSize;
    uint32_t m_writeSize;
};

} // namespace otterterm::ssh
