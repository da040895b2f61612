// MoshClientCore::receiveDatagram as the socket drives it, with the user's events in between.
// The input is a list of steps, each a kind byte and (for the first four kinds) a 2-byte length
// with that many bytes:
//   0  a raw datagram (mostly forged: dropped by the codec)
//   1  a fragment sealed with the session key, so reassembly sees authentic but arbitrary data
//   2  an instruction body, compressed, fragmented and sealed as mosh-server would send it
//   3  a well-formed server instruction: old, new and ack taken from the bytes, then a diff
//   4  a keystroke; 5  a resize; 6  a retransmit; 7  a heartbeat
// Checked after every step: state numbers never go back, nothing acknowledged stays pending,
// every datagram sent is within the size a fragment allows, output per datagram is bounded.
#include "core/mosh/instructions.h"
#include "core/mosh/mosh_client_core.h"
#include "core/mosh/transport.h"

#include <cstdlib>
#include <cstring>

using namespace otterterm::mosh;

namespace {

const std::uint8_t kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::int64_t numberFrom(ByteView bytes, std::size_t at) {
    std::uint64_t value = 0;
    if (bytes.size() >= at + 2) {
        value = std::uint64_t(bytes[at]) << 8 | bytes[at + 1];
    }
    // The top values stand for the shutdown number and a huge jump.
    if (value == 0xFFFF) {
        return kShutdownState;
    }
    if (value == 0xFFFE) {
        return std::int64_t(1) << 62;
    }
    return std::int64_t(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t outputSinceStep = 0;
    MoshClientCore core(
        ByteView(kKey, 16), [&](ByteView bytes) { outputSinceStep += bytes.size(); },
        [](const Bytes& datagram) {
            check(datagram.size() <= MoshFragmenter::kMaxFragmentData + MoshFragmenter::kHeaderSize +
                                         MoshPacketCodec::kOverhead);
        },
        [] { return std::int64_t(1'700'000'000'000); });
    core.setCanSend(true);
    MoshPacketCodec server(ByteView(kKey, 16), MoshDirection::ToClient);
    MoshFragmenter serverFragmenter;

    auto deliver = [&](ByteView datagram) { return core.receiveDatagram(datagram); };
    auto sealAndDeliver = [&](ByteView instruction) {
        for (const Bytes& fragment : serverFragmenter.fragment(compressInstruction(instruction))) {
            deliver(server.encode(1, 2, fragment));
        }
    };

    std::size_t pos = 0;
    while (pos < size) {
        const std::uint8_t kind = data[pos++] % 8;
        ByteView body;
        if (kind < 4) {
            if (pos + 2 > size) {
                break;
            }
            const std::size_t length = std::min<std::size_t>(data[pos] << 8 | data[pos + 1], size - pos - 2);
            body = ByteView(data + pos + 2, length);
            pos += 2 + length;
        }
        const std::int64_t remoteBefore = core.remoteState();
        const std::int64_t ackBefore = core.acknowledgedState();
        outputSinceStep = 0;
        switch (kind) {
        case 0:
            deliver(body);
            break;
        case 1:
            deliver(server.encode(1, 2, body));
            break;
        case 2:
            sealAndDeliver(body);
            break;
        case 3: {
            const ByteView diff = body.size() > 6 ? body.subspan(6) : ByteView();
            sealAndDeliver(
                clientInstruction(numberFrom(body, 0), numberFrom(body, 2), numberFrom(body, 4), diff));
            break;
        }
        case 4:
            core.sendKeys(ByteView(data + pos - 1, 1));
            break;
        case 5:
            core.resize(80 + data[pos - 1] % 7, 24);
            break;
        case 6:
            core.retransmit();
            break;
        case 7:
            core.sendUpdate();
            break;
        }
        check(core.remoteState() >= remoteBefore);
        check(core.acknowledgedState() >= ackBefore);
        // Events are kept in the order of their numbers: the two ends bound all of them.
        const auto& pending = core.pendingEvents();
        if (!pending.empty()) {
            check(pending.front().num > core.acknowledgedState() && pending.back().num <= core.newestState());
        }
        check(outputSinceStep <= MoshFragmenter::kMaxAssembledSize);
    }
    return 0;
}
