#include "core/mosh/mosh_client_core.h"

namespace otterterm::mosh {

MoshClientCore::MoshClientCore(ByteView key, Output output, SendDatagram send, Clock clock)
    : m_output(std::move(output))
    , m_send(std::move(send))
    , m_clock(std::move(clock))
    , m_codec(key) {}

void MoshClientCore::sendKeys(ByteView keys) {
    addEvent(keystrokeEvent(keys));
}

void MoshClientCore::resize(int columns, int rows) {
    addEvent(resizeEvent(columns, rows));
}

void MoshClientCore::addEvent(ByteView instruction) {
    ++m_newestState;
    Bytes entry;
    appendDiffEntry(entry, instruction);
    m_pending.push_back({std::move(entry), m_newestState});
    try {
        sendUpdate();
    } catch (...) {
        // An event too large to ever send would otherwise block every later send.
        m_pending.pop_back();
        --m_newestState;
        throw;
    }
}

void MoshClientCore::retransmit() {
    if (m_newestState > m_acknowledgedState) {
        sendUpdate();
    }
}

void MoshClientCore::sendInstruction(std::int64_t newNum) {
    if (!m_canSend) {
        return;
    }
    Bytes diff;
    if (newNum != kShutdownState) {
        for (const PendingEvent& event : m_pending) {
            if (event.num > m_acknowledgedState) {
                diff.insert(diff.end(), event.diffEntry.begin(), event.diffEntry.end());
            }
        }
    }
    const Bytes instruction = clientInstruction(m_acknowledgedState, newNum, m_remoteState, diff);
    // Fragment everything before sending anything, so a refused instruction sends nothing.
    const std::vector<Bytes> fragments = m_fragmenter.fragment(compressInstruction(instruction));
    for (const Bytes& fragment : fragments) {
        const std::int64_t now = m_clock();
        m_send(m_codec.encode(MoshTimestamps::timestamp16(now), m_timestamps.timestampReply(now), fragment));
    }
}

MoshClientCore::Outcome MoshClientCore::receiveDatagram(ByteView datagram) {
    auto packet = m_codec.decode(datagram);
    if (!packet) {
        return Outcome::None;
    }
    m_timestamps.recordReceived(packet->timestamp, m_clock());
    auto compressed = m_fragmenter.assemble(packet->payload);
    if (!compressed) {
        return Outcome::None;
    }
    auto instruction = decompressInstruction(*compressed);
    if (!instruction) {
        return Outcome::None;
    }
    return handleInstruction(*instruction);
}

MoshClientCore::Outcome MoshClientCore::handleInstruction(ByteView bytes) {
    const auto instruction = parseServerInstruction(bytes);
    if (!instruction) {
        return Outcome::None;
    }
    if (instruction->newNum == kShutdownState) {
        return Outcome::ServerShutdown;
    }
    // An acknowledgement of a state we never sent would hide every later event from the server.
    if (instruction->ackNum > m_acknowledgedState && instruction->ackNum <= m_newestState) {
        m_acknowledgedState = instruction->ackNum;
        while (!m_pending.empty() && m_pending.front().num <= m_acknowledgedState) {
            m_pending.pop_front();
        }
    }
    if (instruction->newNum <= m_remoteState ||
        (instruction->oldNum != m_remoteState && instruction->oldNum != 0)) {
        return Outcome::None;
    }
    if (instruction->diff && !instruction->diff->empty()) {
        walkHostMessage(*instruction->diff, m_output);
    }
    m_remoteState = instruction->newNum;
    sendUpdate();
    return Outcome::None;
}

} // namespace otterterm::mosh
