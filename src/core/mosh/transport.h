#pragma once

#include "core/mosh/bytes.h"
#include "core/mosh/ocb.h"

#include <map>
#include <optional>

namespace otterterm::mosh {

// Which way a datagram travels; bit 63 of its sequence number.
enum class MoshDirection { ToServer, ToClient };

// An opened datagram.
struct MoshPacket {
    std::uint16_t timestamp = 0;
    Bytes payload; // one fragment
};

// Seals fragments into datagrams (sequence number, two 16-bit timestamps, AES-OCB) and opens the
// other side's datagrams.
class MoshPacketCodec {
public:
    static constexpr std::size_t kOverhead = 8 + 4 + 16;

    // The client sends ToServer; tests play the server with ToClient.
    explicit MoshPacketCodec(ByteView key, MoshDirection sending = MoshDirection::ToServer);

    Bytes encode(std::uint16_t timestamp, std::uint16_t timestampReply, ByteView payload);
    // None for short, same-direction, forged or damaged datagrams.
    std::optional<MoshPacket> decode(ByteView datagram);

    std::uint64_t nextSequenceNumber() const { return m_nextSeq; }

private:
    Ocb m_ocb;
    MoshDirection m_sending;
    std::uint64_t m_nextSeq = 0;
};

// Cuts instructions into numbered fragments and puts the other side's fragments back together.
class MoshFragmenter {
public:
    static constexpr std::size_t kHeaderSize = 10;
    static constexpr std::size_t kMaxFragmentData = 480;
    static constexpr std::size_t kMaxFragments = 32768;
    // Bound on the bytes held for one partly assembled instruction.
    static constexpr std::size_t kMaxAssembledSize = 16 * 1024 * 1024;

    // At least one fragment, even for empty input. Throws Error when the input needs more than
    // kMaxFragments fragments.
    std::vector<Bytes> fragment(ByteView instruction);
    // The complete instruction once its last missing fragment arrives; none otherwise.
    std::optional<Bytes> assemble(ByteView fragment);

    std::uint64_t nextInstructionId() const { return m_nextId; }

private:
    void reset();

    std::uint64_t m_nextId = 0;
    std::optional<std::uint64_t> m_currentId;
    // Keyed by fragment number: a stray high number costs one entry, not a slot for every number
    // below it.
    std::map<std::size_t, Bytes> m_fragments;
    std::optional<std::size_t> m_finalNumber;
    std::size_t m_heldBytes = 0;
};

// zlib (RFC 1950), level 6, window bits 15, memory level 8, default strategy.
Bytes compressInstruction(ByteView instruction);
// None for damaged input or output above maxSize.
std::optional<Bytes> decompressInstruction(ByteView compressed,
                                           std::size_t maxSize = MoshFragmenter::kMaxAssembledSize);

// Milliseconds since the Unix epoch.
std::int64_t nowMillis();

// The two 16-bit timestamps every datagram carries.
class MoshTimestamps {
public:
    static constexpr std::uint16_t kNoReply = 0xFFFF;

    static std::uint16_t timestamp16(std::int64_t nowMs) {
        return static_cast<std::uint16_t>(nowMs & 0xFFFF);
    }
    // The last server timestamp advanced by how long we have held it.
    std::uint16_t timestampReply(std::int64_t nowMs) const;
    void recordReceived(std::uint16_t serverTimestamp, std::int64_t nowMs);

private:
    std::int32_t m_lastServerTimestamp = -1;
    std::int64_t m_lastReceiveTime = 0;
};

} // namespace otterterm::mosh
