#include "core/ssh/sftp_channel.h"

#include "core/ssh/sftp_transfer.h"

#include <algorithm>

namespace otterterm::ssh {

using sftp::PacketReader;
using sftp::PacketType;
using sftp::PacketWriter;

namespace {

// Large requests cut the per-request cost on both ends; 64 of them in flight keep a fast link busy.
constexpr uint32_t kRequestSize = 64 * 1024;
// Room for the fields around the data of a read reply or a write request.
constexpr uint32_t kPacketOverhead = 1024;
constexpr std::string_view kLimitsExtension = "limits@openssh.com";

} // namespace

SftpChannel::SftpChannel(ssh_channel channel, ChannelActivity& activity, ReadyHandler ready,
                         std::function<void()> ended)
    : IoChannel(channel, activity)
    , m_ready(std::move(ready))
    , m_ended(std::move(ended))
    , m_readSize(kRequestSize)
    , m_writeSize(kRequestSize) {
    std::string init;
    PacketWriter(init, PacketType::init).u32(sftp::kVersion);
    queueInput(init);
}

SftpChannel::~SftpChannel() = default;

void SftpChannel::request(PacketType type, const std::function<void(PacketWriter&)>& fill,
                          ReplyHandler handler) {
    const uint32_t id = m_nextId++;
    std::string packet;
    {
        PacketWriter writer(packet, type, id);
        fill(writer);
    }
    queueInput(packet);
    m_pending.emplace(id, std::move(handler));
}

void SftpChannel::requestStatus(PacketType type, const std::function<void(PacketWriter&)>& fill,
                                std::function<void(const std::string* error)> done) {
    request(type, fill, [done = std::move(done)](PacketType replyType, PacketReader& body) {
        const auto status = replyType == PacketType::status ? sftp::decodeStatus(body) : std::nullopt;
        if (status && status->code == sftp::StatusCode::ok)
            return done(nullptr);
        const std::string error = status ? status->message : "The server sent an unexpected reply";
        done(&error);
    });
}

void SftpChannel::startTransfer(int id, std::shared_ptr<SftpTransfer> transfer) {
    auto& slot = m_transfers[id] = std::move(transfer);
    slot->start(*this);
}

void SftpChannel::cancelTransfer(int id) {
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    it->second->fail(*this, "Transfer cancelled");
    m_transfers.erase(it);
}

bool SftpChannel::pump(bool& more, std::string& error) {
    if (!sendInput(error))
        return false;
    const auto always = [] { return true; };
    const auto collect = [this](const char* p, size_t n) { m_in.append(p, n); };
    const auto discard = [](const char*, size_t) {};
    if (!readStream(false, m_stdoutEof, more, error, always, collect) ||
        !readStream(true, m_stderrEof, more, error, always, discard))
        return false;
    size_t used = 0;
    while (true) {
        bool bad = false;
        const auto frame = sftp::nextFrame(std::string_view(m_in).substr(used), bad);
        if (bad) {
            error = "The server sent a malformed SFTP packet";
            return false;
        }
        if (!frame)
            break;
        used += frame->size;
        handlePacket(*frame, error);
        if (!error.empty())
            return false;
    }
    m_in.erase(0, used);
    std::erase_if(m_transfers, [](const auto& entry) { return entry.second->finished(); });
    // Replies may have queued more requests; send them in this turn.
    if (!sendInput(error))
        return false;
    if (remoteClosed() || m_stdoutEof)
        return false;
    return true;
}

void SftpChannel::handlePacket(const sftp::Frame& frame, std::string& error) {
    if (!m_versionSeen) {
        const auto version =
            frame.type == PacketType::version ? sftp::decodeVersion(frame.body) : std::nullopt;
        if (!version) {
            error = "The server did not start SFTP";
            return;
        }
        m_versionSeen = true;
        if (version->has(kLimitsExtension))
            askLimits();
        else if (auto ready = std::exchange(m_ready, nullptr))
            ready(nullptr);
        return;
    }
    PacketReader body(frame.body);
    const uint32_t id = body.u32();
    auto it = m_pending.find(id);
    if (!body.ok() || it == m_pending.end())
        return;
    ReplyHandler handler = std::move(it->second);
    m_pending.erase(it);
    handler(frame.type, body);
}

void SftpChannel::askLimits() {
    request(
        PacketType::extended, [](PacketWriter& w) { w.string(kLimitsExtension); },
        [this](PacketType type, PacketReader& body) {
            const auto limits = type == PacketType::extendedReply ? sftp::decodeLimits(body) : std::nullopt;
            if (limits) {
                const auto cap = [&](uint32_t size, uint64_t limit) {
                    if (limit > 0)
                        size = static_cast<uint32_t>(std::min<uint64_t>(size, limit));
                    if (limits->maxPacket > kPacketOverhead)
                        size = static_cast<uint32_t>(
                            std::min<uint64_t>(size, limits->maxPacket - kPacketOverhead));
                    return std::max<uint32_t>(size, 512);
                };
                m_readSize = cap(m_readSize, limits->maxRead);
                m_writeSize = cap(m_writeSize, limits->maxWrite);
            }
            if (auto ready = std::exchange(m_ready, nullptr))
                ready(nullptr);
        });
}

void SftpChannel::finish(const std::string& error) {
    const std::string reason = error.empty() ? "The SFTP channel was closed" : error;
    if (auto ready = std::exchange(m_ready, nullptr))
        ready(&reason);
    for (auto& [id, transfer] : std::exchange(m_transfers, {}))
        transfer->fail(*this, reason);
    // Every request still waiting gets a failed status with the reason.
    std::string status;
    {
        PacketWriter writer(status, PacketType::status, 0);
        writer.u32(static_cast<uint32_t>(sftp::StatusCode::connectionLost)).string(reason).string("");
    }
    const std::string_view body = std::string_view(status).substr(9);
    for (auto& [id, handler] : std::exchange(m_pending, {})) {
        PacketReader reader(body);
        handler(PacketType::status, reader);
    }
    m_pending.clear();
    if (m_ended)
        m_ended();
}

} // namespace otterterm::ssh
