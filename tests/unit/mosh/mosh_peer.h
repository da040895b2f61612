#pragma once

#include "core/mosh/instructions.h"
#include "core/mosh/protobuf.h"
#include "core/mosh/transport.h"

#include <initializer_list>
#include <string_view>

namespace otterterm::mosh::test {

// Plays mosh-server's side of the datagrams with the session key: opens what the client sends and
// seals instructions for it.
class MoshPeer {
public:
    // The timestamp every sealed datagram carries.
    static constexpr std::uint16_t kTimestamp = 4242;

    explicit MoshPeer(ByteView key)
        : m_codec(key, MoshDirection::ToClient) {}

    // The decompressed instruction once this datagram completes one; none until then.
    std::optional<Bytes> open(ByteView datagram) {
        auto packet = m_codec.decode(datagram);
        if (!packet) {
            return std::nullopt;
        }
        auto compressed = m_receiver.assemble(packet->payload);
        if (!compressed) {
            return std::nullopt;
        }
        return decompressInstruction(*compressed);
    }

    // The datagrams of one server instruction (same field layout as the client's).
    std::vector<Bytes> seal(std::int64_t oldNum, std::int64_t newNum, std::int64_t ackNum,
                            ByteView diff = {}) {
        std::vector<Bytes> datagrams;
        for (const Bytes& fragment :
             m_sender.fragment(compressInstruction(clientInstruction(oldNum, newNum, ackNum, diff)))) {
            datagrams.push_back(m_codec.encode(kTimestamp, MoshTimestamps::kNoReply, fragment));
        }
        return datagrams;
    }

private:
    MoshPacketCodec m_codec;
    MoshFragmenter m_receiver;
    MoshFragmenter m_sender;
};

// A host message with one instruction per output, each carrying that output as its host string.
inline Bytes hostDiff(std::initializer_list<std::string_view> outputs) {
    Bytes diff;
    for (std::string_view output : outputs) {
        ProtoWriter hostString;
        hostString.bytesField(field::kHostString, Bytes(output.begin(), output.end()));
        ProtoWriter instruction;
        instruction.bytesField(field::kHostBytes, hostString.toBytes());
        appendDiffEntry(diff, instruction.toBytes());
    }
    return diff;
}

} // namespace otterterm::mosh::test
