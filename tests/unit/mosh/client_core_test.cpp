#include "core/error.h"
#include "core/mosh/instructions.h"
#include "core/mosh/mosh_client_core.h"
#include "core/mosh/protobuf.h"
#include "core/utf8_decoder.h"
#include "hex.h"
#include "mosh_peer.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

namespace otterterm::mosh {
namespace {

using test::bytesOf;
using test::fromHex;
using test::hostDiff;
using test::MoshPeer;
using test::toHex;

const Bytes kKey = fromHex("000102030405060708090A0B0C0D0E0F");

struct SeenInstruction {
    std::int64_t version = 0, oldNum = 0, newNum = 0, ackNum = 0, throwaway = 0;
    std::vector<std::string> events; // hex of each user event in the diff
};

// A client instruction as the server reads it, field numbers spelled out.
SeenInstruction readInstruction(const Bytes& instruction) {
    SeenInstruction seen;
    for (const ProtoField& f : parseProto(instruction)) {
        switch (f.number) {
        case 1:
            seen.version = *f.varint;
            break;
        case 2:
            seen.oldNum = *f.varint;
            break;
        case 3:
            seen.newNum = *f.varint;
            break;
        case 4:
            seen.ackNum = *f.varint;
            break;
        case 5:
            seen.throwaway = *f.varint;
            break;
        case 6:
            for (const ProtoField& e : parseProto(*f.bytes)) {
                seen.events.push_back(toHex(*e.bytes));
            }
            break;
        }
    }
    return seen;
}

class MoshClientCoreTest : public ::testing::Test {
protected:
    MoshClientCoreTest()
        : core(
              kKey, [this](ByteView b) { output.append(b.begin(), b.end()); },
              [this](const Bytes& d) { sent.push_back(d); }, [this] { return now; }) {
        core.setCanSend(true);
    }

    SeenInstruction lastSent() {
        const auto instruction = server.open(sent.back());
        EXPECT_TRUE(instruction);
        return instruction ? readInstruction(*instruction) : SeenInstruction{};
    }

    MoshClientCore::Outcome deliver(std::int64_t oldNum, std::int64_t newNum, std::int64_t ackNum,
                                    const Bytes& diff = {}) {
        auto outcome = MoshClientCore::Outcome::None;
        for (const Bytes& d : server.seal(oldNum, newNum, ackNum, diff)) {
            outcome = core.receiveDatagram(d);
        }
        return outcome;
    }

    std::int64_t now = 1'700'000'000'000;
    std::string output;
    std::vector<Bytes> sent;
    MoshPeer server{kKey};
    MoshClientCore core;
};

const std::string kResize = "1A0428503018"; // 80 x 24
const std::string kKeyA = "1203220161";     // "a"
const std::string kKeyB = "1203220162";     // "b"

TEST_F(MoshClientCoreTest, NothingIsSentBeforeTheSocketExists) {
    core.setCanSend(false);
    core.resize(80, 24);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(core.newestState(), 1);
    core.setCanSend(true);
    core.sendUpdate();
    EXPECT_EQ(lastSent().events, std::vector<std::string>{kResize});
}

TEST_F(MoshClientCoreTest, FirstDatagramCarriesTheResizeAsStateOne) {
    core.resize(80, 24);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(toHex(ByteView(sent[0]).first(8)), "0000000000000000");
    const SeenInstruction seen = lastSent();
    EXPECT_EQ(seen.version, 2);
    EXPECT_EQ(seen.oldNum, 0);
    EXPECT_EQ(seen.newNum, 1);
    EXPECT_EQ(seen.ackNum, 0);
    EXPECT_EQ(seen.throwaway, 0);
    EXPECT_EQ(seen.events, std::vector<std::string>{kResize});
}

TEST_F(MoshClientCoreTest, ResendsOnlyWhatTheServerHasNotAcknowledged) {
    core.resize(80, 24);
    deliver(0, 1, 1, hostDiff({"$ "}));
    EXPECT_EQ(core.acknowledgedState(), 1);
    EXPECT_TRUE(core.pendingEvents().empty());
    EXPECT_EQ(output, "$ ");

    core.sendKeys(bytesOf("a"));
    core.sendKeys(bytesOf("b"));
    SeenInstruction seen = lastSent();
    EXPECT_EQ(seen.oldNum, 1);
    EXPECT_EQ(seen.newNum, 3);
    EXPECT_EQ(seen.ackNum, 1) << "acknowledges the server's state 1";
    EXPECT_EQ(seen.throwaway, 1);
    EXPECT_EQ(seen.events, (std::vector<std::string>{kKeyA, kKeyB}));

    deliver(1, 2, 2, hostDiff({"a"}));
    seen = lastSent();
    EXPECT_EQ(seen.oldNum, 2);
    EXPECT_EQ(seen.newNum, 3);
    EXPECT_EQ(seen.ackNum, 2);
    EXPECT_EQ(seen.events, std::vector<std::string>{kKeyB});

    const std::size_t before = sent.size();
    core.retransmit();
    EXPECT_EQ(sent.size(), before + 1);
    EXPECT_EQ(lastSent().events, std::vector<std::string>{kKeyB});

    deliver(2, 3, 3, hostDiff({"b"}));
    EXPECT_EQ(output, "$ ab");
    const std::size_t acked = sent.size();
    core.retransmit();
    EXPECT_EQ(sent.size(), acked) << "nothing to retransmit once everything is acknowledged";
    core.sendUpdate();
    EXPECT_TRUE(lastSent().events.empty()) << "heartbeat with an empty diff";
}

TEST_F(MoshClientCoreTest, AppliesOnlyDiffsFromAKnownBase) {
    core.resize(80, 24);
    deliver(0, 1, 0, hostDiff({"one"}));
    EXPECT_EQ(core.remoteState(), 1);

    // From state 2, which the client never had: ignored, but its acknowledgement counts.
    deliver(2, 3, 1, hostDiff({"skipped"}));
    EXPECT_EQ(core.remoteState(), 1);
    EXPECT_EQ(core.acknowledgedState(), 1);
    EXPECT_EQ(output, "one");

    // From state 0 (a full redraw): applied.
    deliver(0, 3, 1, hostDiff({"three"}));
    EXPECT_EQ(core.remoteState(), 3);
    EXPECT_EQ(lastSent().ackNum, 3) << "acknowledged at once";

    // Not newer than what we have: only the acknowledgement changes.
    core.sendKeys(bytesOf("a"));
    const std::size_t before = sent.size();
    deliver(3, 3, 2, hostDiff({"dup"}));
    deliver(0, 2, 2, hostDiff({"old"}));
    EXPECT_EQ(core.acknowledgedState(), 2);
    EXPECT_EQ(core.remoteState(), 3);
    EXPECT_EQ(output, "onethree");
    EXPECT_EQ(sent.size(), before) << "an ignored state sends nothing";
}

// A server that acknowledges a state we never sent must not make later keystrokes invisible to it.
TEST_F(MoshClientCoreTest, AcknowledgementsOfStatesNeverSentAreIgnored) {
    core.resize(80, 24);
    deliver(0, 1, 1000, hostDiff({"$ "}));
    EXPECT_EQ(core.acknowledgedState(), 0);
    EXPECT_EQ(core.pendingEvents().size(), 1u);

    core.sendKeys(bytesOf("a"));
    EXPECT_EQ(lastSent().events, (std::vector<std::string>{kResize, kKeyA}));
    deliver(1, 2, 2);
    EXPECT_EQ(core.acknowledgedState(), 2);
    EXPECT_TRUE(core.pendingEvents().empty());
}

TEST_F(MoshClientCoreTest, SplitUtf8IsCompletedByTheNextPayload) {
    Utf8StreamDecoder decoder;
    std::string text;
    MoshClientCore decoding(
        kKey,
        [&](ByteView b) {
            decoder.decode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), text);
        },
        [](const Bytes&) {});
    for (const Bytes& d : server.seal(0, 1, 0, hostDiff({"caf\xC3"}))) {
        decoding.receiveDatagram(d);
    }
    for (const Bytes& d : server.seal(1, 2, 0, hostDiff({"\xA9 \xE2\x82", "\xAC"}))) {
        decoding.receiveDatagram(d);
    }
    EXPECT_EQ(text, "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(MoshClientCoreTest, ServerShutdownAndGarbage) {
    core.resize(80, 24);
    EXPECT_EQ(core.handleInstruction(fromHex("0A05")), MoshClientCore::Outcome::None);
    EXPECT_EQ(core.handleInstruction(fromHex("0F")), MoshClientCore::Outcome::None);
    EXPECT_EQ(core.receiveDatagram(bytesOf("short")), MoshClientCore::Outcome::None);
    EXPECT_EQ(core.remoteState(), 0);
    EXPECT_EQ(deliver(0, -1, 1), MoshClientCore::Outcome::ServerShutdown);
}

TEST_F(MoshClientCoreTest, ShutdownInstructionHasNoDiff) {
    core.resize(80, 24);
    core.sendKeys(bytesOf("a"));
    core.sendShutdown();
    const SeenInstruction seen = lastSent();
    EXPECT_EQ(seen.newNum, -1);
    EXPECT_EQ(seen.oldNum, 0);
    EXPECT_TRUE(seen.events.empty());
}

TEST_F(MoshClientCoreTest, TimestampReplyFollowsTheLastServerDatagram) {
    core.resize(80, 24);
    // No reply before anything arrived.
    Ocb ocb(kKey);
    auto plainOf = [&](const Bytes& d) {
        Bytes nonce(4, 0);
        nonce.insert(nonce.end(), d.begin(), d.begin() + 8);
        return *ocb.decrypt(nonce, ByteView(d).subspan(8));
    };
    EXPECT_EQ(toHex(ByteView(plainOf(sent.back())).first(4)).substr(4), "FFFF");
    deliver(0, 1, 1);
    now += 250;
    core.sendUpdate();
    const Bytes plain = plainOf(sent.back());
    EXPECT_EQ((plain[2] << 8) | plain[3], MoshPeer::kTimestamp + 250);
    EXPECT_EQ((plain[0] << 8) | plain[1], now % 65536);
}

TEST_F(MoshClientCoreTest, RefusesAnEventTooLargeToSend) {
    core.resize(80, 24);
    Bytes huge(MoshFragmenter::kMaxFragments * MoshFragmenter::kMaxFragmentData + 1000);
    RAND_bytes(huge.data(), static_cast<int>(huge.size()));
    const std::size_t before = sent.size();
    EXPECT_THROW(core.sendKeys(huge), Error);
    EXPECT_EQ(sent.size(), before) << "nothing truncated goes out";
    EXPECT_EQ(core.newestState(), 1);
    EXPECT_EQ(core.pendingEvents().size(), 1u);
    core.sendKeys(bytesOf("a"));
    EXPECT_EQ(lastSent().newNum, 2);
}

} // namespace
} // namespace otterterm::mosh
