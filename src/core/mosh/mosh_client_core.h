#pragma once

#include "core/mosh/bytes.h"
#include "core/mosh/instructions.h"
#include "core/mosh/transport.h"

#include <deque>
#include <functional>

namespace otterterm::mosh {

// The client's side of Mosh state synchronisation, free of sockets and timers: numbered user
// events until the server acknowledges them, the server's state number, and the datagrams that
// carry both ways. MoshClient drives it from its socket and timers.
class MoshClientCore {
public:
    using Output = std::function<void(ByteView)>;
    using SendDatagram = std::function<void(const Bytes&)>;
    using Clock = std::function<std::int64_t()>;

    struct PendingEvent {
        Bytes diffEntry; // encoded once: every send until the ack repeats it
        std::int64_t num = 0;
    };

    enum class Outcome { None, ServerShutdown };

    // key: 16 bytes. output receives host bytes in order; send carries one datagram.
    MoshClientCore(ByteView key, Output output, SendDatagram send, Clock clock = nowMillis);

    // Nothing is sent until the socket and the server address exist.
    void setCanSend(bool canSend) { m_canSend = canSend; }

    // Throw Error (and leave no trace) when the event cannot be sent at all.
    void sendKeys(ByteView keys);
    void resize(int columns, int rows);

    void sendUpdate() { sendInstruction(m_newestState); }
    // Resends the unacknowledged events, if there are any.
    void retransmit();
    // One shutdown instruction (new state -1, empty diff).
    void sendShutdown() { sendInstruction(kShutdownState); }

    // One datagram from the socket; anything unusable is dropped.
    Outcome receiveDatagram(ByteView datagram);
    // One decompressed instruction from the server.
    Outcome handleInstruction(ByteView instruction);

    std::int64_t newestState() const { return m_newestState; }
    std::int64_t acknowledgedState() const { return m_acknowledgedState; }
    std::int64_t remoteState() const { return m_remoteState; }
    const std::deque<PendingEvent>& pendingEvents() const { return m_pending; }

private:
    void addEvent(ByteView instruction);
    void sendInstruction(std::int64_t newNum);

    Output m_output;
    SendDatagram m_send;
    Clock m_clock;
    MoshPacketCodec m_codec;
    MoshFragmenter m_fragmenter;
    MoshTimestamps m_timestamps;
    bool m_canSend = false;
    std::int64_t m_newestState = 0;
    std::int64_t m_acknowledgedState = 0;
    std::int64_t m_remoteState = 0;
    std::deque<PendingEvent> m_pending;
};

} // namespace otterterm::mosh
