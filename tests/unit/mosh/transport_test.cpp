#include "core/error.h"
#include "core/mosh/transport.h"
#include "hex.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace otterterm::mosh {
namespace {

using test::bytesOf;
using test::fromHex;
using test::sequence;
using test::toHex;

const Bytes kKey = fromHex("4B65792D466F722D4D6F73682D546573");

struct Header {
    std::uint64_t id;
    bool final;
    std::size_t number;
    std::size_t dataSize;
};

Header headerOf(const Bytes& fragment) {
    std::uint64_t id = 0;
    for (int i = 0; i < 8; ++i) {
        id = id << 8 | fragment[i];
    }
    const unsigned field = fragment[8] << 8 | fragment[9];
    return {id, (field & 0x8000) != 0, field & 0x7FFFu, fragment.size() - 10};
}

TEST(MoshFragmenter, CutsAt480Bytes) {
    struct Case {
        std::size_t length;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {{0, {0}},        {1, {1}},          {480, {480}},
                          {481, {480, 1}}, {960, {480, 480}}, {1000, {480, 480, 40}}};
    MoshFragmenter fragmenter;
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        const auto fragments = fragmenter.fragment(sequence(c.length));
        ASSERT_EQ(fragments.size(), c.sizes.size()) << c.length;
        for (std::size_t k = 0; k < fragments.size(); ++k) {
            const Header h = headerOf(fragments[k]);
            EXPECT_EQ(h.id, id) << c.length;
            EXPECT_EQ(h.number, k);
            EXPECT_EQ(h.final, k + 1 == fragments.size());
            EXPECT_EQ(h.dataSize, c.sizes[k]);
        }
        ++id;
    }
    EXPECT_EQ(toHex(MoshFragmenter().fragment(bytesOf("hi")).front()), "0000000000000000"
                                                                       "8000"
                                                                       "6869");
}

TEST(MoshFragmenter, RefusesInstructionsBeyond32768Fragments) {
    MoshFragmenter fragmenter;
    const std::size_t limit = MoshFragmenter::kMaxFragments * MoshFragmenter::kMaxFragmentData;
    Bytes largest(limit, 0x33);
    const auto fragments = fragmenter.fragment(largest);
    EXPECT_EQ(fragments.size(), 32768u);
    EXPECT_TRUE(headerOf(fragments.back()).final);
    EXPECT_EQ(headerOf(fragments.back()).number, 32767u);
    largest.push_back(0);
    EXPECT_THROW(fragmenter.fragment(largest), Error);
    EXPECT_EQ(fragmenter.nextInstructionId(), 1u) << "a refused instruction takes no id";
}

std::vector<Bytes> fragmentsOf(std::uint64_t firstId, std::size_t instructions, std::size_t length) {
    MoshFragmenter sender;
    for (std::uint64_t i = 0; i < firstId; ++i) {
        sender.fragment({});
    }
    std::vector<Bytes> all;
    for (std::size_t i = 0; i < instructions; ++i) {
        auto f = sender.fragment(sequence(length + i));
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

TEST(MoshFragmenter, ReassemblesInAnyOrder) {
    const auto fragments = fragmentsOf(0, 1, 2000); // five fragments
    ASSERT_EQ(fragments.size(), 5u);
    std::vector<std::size_t> order{0, 1, 2, 3, 4};
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        MoshFragmenter receiver;
        std::optional<Bytes> result;
        for (std::size_t i = 0; i < order.size(); ++i) {
            result = receiver.assemble(fragments[order[i]]);
            if (i + 1 < order.size()) {
                ASSERT_FALSE(result) << "completed early";
            }
        }
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, sequence(2000));
        std::shuffle(order.begin(), order.end(), rng);
    }

    // Final first, then fragment 0; a repeated fragment replaces the earlier copy.
    const auto two = fragmentsOf(0, 1, 481);
    MoshFragmenter receiver;
    EXPECT_FALSE(receiver.assemble(two[1]));
    EXPECT_FALSE(receiver.assemble(two[1]));
    EXPECT_EQ(receiver.assemble(two[0]), sequence(481));
    EXPECT_EQ(receiver.assemble(fragmentsOf(0, 1, 0)[0]), Bytes{}) << "empty instruction, one final fragment";

    // A fragment numbered past the final one, before or after it, neither joins nor blocks.
    Bytes stray = two[0];
    stray[9] = 5;
    for (const bool strayFirst : {true, false}) {
        MoshFragmenter withStray;
        if (strayFirst) {
            EXPECT_FALSE(withStray.assemble(stray));
        }
        EXPECT_FALSE(withStray.assemble(two[1]));
        if (!strayFirst) {
            EXPECT_FALSE(withStray.assemble(stray));
        }
        EXPECT_EQ(withStray.assemble(two[0]), sequence(481)) << "stray first: " << strayFirst;
    }
}

TEST(MoshFragmenter, IgnoresRuntAndStaleFragments) {
    MoshFragmenter receiver;
    EXPECT_FALSE(receiver.assemble({}));
    EXPECT_FALSE(receiver.assemble(Bytes(9, 0x80)));

    const auto six = fragmentsOf(6, 1, 600);
    const auto seven = fragmentsOf(7, 1, 600);
    const auto eight = fragmentsOf(8, 1, 600);
    EXPECT_FALSE(receiver.assemble(seven[0]));
    EXPECT_FALSE(receiver.assemble(six[0]));
    EXPECT_FALSE(receiver.assemble(six[1])) << "stale id 6 must not complete or disturb 7";
    EXPECT_EQ(receiver.assemble(seven[1]), sequence(600));

    EXPECT_FALSE(receiver.assemble(seven[0]));
    EXPECT_FALSE(receiver.assemble(eight[1])) << "id 8 discards the partial 7";
    EXPECT_FALSE(receiver.assemble(seven[1]));
    EXPECT_EQ(receiver.assemble(eight[0]), sequence(600));

    // With nothing in progress, any id starts over, even an older one.
    EXPECT_EQ(receiver.assemble(fragmentsOf(2, 1, 5)[0]), sequence(5));
}

TEST(MoshFragmenter, GivesUpAnInstructionThatOutgrowsTheBound) {
    MoshFragmenter receiver;
    Bytes fragment(10 + 60000, 0xAB);
    std::fill_n(fragment.begin(), 10, 0);
    fragment[7] = 3; // id 3, not final
    for (unsigned n = 0; n < 300; ++n) {
        fragment[8] = static_cast<std::uint8_t>(n >> 8);
        fragment[9] = static_cast<std::uint8_t>(n);
        EXPECT_FALSE(receiver.assemble(fragment));
    }
    // The partial instruction was dropped on the way; a fresh one still assembles.
    EXPECT_EQ(receiver.assemble(fragmentsOf(4, 1, 10)[0]), sequence(10));
}

TEST(MoshPacketCodec, SealsWithSequenceAndTimestamps) {
    MoshPacketCodec client(kKey);
    const Bytes first = client.encode(0x1234, 0xFFFF, bytesOf("abc"));
    const Bytes second = client.encode(1, 2, {});
    EXPECT_EQ(first.size(), 3 + 28u);
    EXPECT_EQ(toHex(ByteView(first).first(8)), "0000000000000000");
    EXPECT_EQ(toHex(ByteView(second).first(8)), "0000000000000001");

    // The server opens what the client sealed, with nonce = 4 zero bytes + the first 8 bytes.
    Ocb ocb(kKey);
    const auto plain = ocb.decrypt(fromHex("000000000000000000000000"), ByteView(first).subspan(8));
    ASSERT_TRUE(plain);
    EXPECT_EQ(toHex(*plain), "1234FFFF616263");

    MoshPacketCodec server(kKey, MoshDirection::ToClient);
    const auto packet = server.decode(first);
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->timestamp, 0x1234);
    EXPECT_EQ(packet->payload, bytesOf("abc"));
}

TEST(MoshPacketCodec, DropsWhatItCannotOpen) {
    MoshPacketCodec client(kKey);
    MoshPacketCodec server(kKey, MoshDirection::ToClient);
    const Bytes fromServer = server.encode(1000, 0xFFFF, bytesOf("payload"));
    EXPECT_EQ(fromServer[0] & 0x80, 0x80);
    ASSERT_TRUE(client.decode(fromServer));

    const Bytes empty = server.encode(5, 6, {});
    ASSERT_EQ(empty.size(), 28u);
    const auto emptyPacket = client.decode(empty);
    ASSERT_TRUE(emptyPacket);
    EXPECT_TRUE(emptyPacket->payload.empty());
    EXPECT_FALSE(MoshFragmenter().assemble(emptyPacket->payload));

    EXPECT_FALSE(client.decode(Bytes(empty.begin(), empty.end() - 1))) << "27 bytes";
    EXPECT_FALSE(client.decode(client.encode(1, 2, bytesOf("own")))) << "client's own direction";
    Bytes flipped = fromServer;
    flipped[0] &= 0x7F;
    EXPECT_FALSE(client.decode(flipped)) << "top bit clear";
    Bytes damaged = fromServer;
    damaged[12] ^= 1;
    EXPECT_FALSE(client.decode(damaged));
    Bytes otherSeq = fromServer;
    otherSeq[7] ^= 1;
    EXPECT_FALSE(client.decode(otherSeq)) << "the sequence number is the nonce";
    EXPECT_FALSE(MoshPacketCodec(fromHex("00000000000000000000000000000000")).decode(fromServer));
}

TEST(Compression, RoundTripsAndRefusesDamageAndBombs) {
    const Bytes text = sequence(5000);
    const Bytes compressed = compressInstruction(text);
    EXPECT_EQ(compressed[0], 0x78) << "zlib header";
    EXPECT_EQ(decompressInstruction(compressed), text);
    EXPECT_EQ(decompressInstruction(compressInstruction({})), Bytes{});

    EXPECT_FALSE(decompressInstruction({}));
    EXPECT_FALSE(decompressInstruction(bytesOf("not zlib at all")));
    EXPECT_FALSE(decompressInstruction(ByteView(compressed).first(compressed.size() - 1))) << "truncated";
    Bytes corrupt = compressed;
    corrupt[corrupt.size() - 1] ^= 0xFF;
    EXPECT_FALSE(decompressInstruction(corrupt)) << "bad checksum";

    const Bytes bomb = compressInstruction(Bytes(17 * 1024 * 1024, 0));
    EXPECT_LT(bomb.size(), 100000u);
    EXPECT_FALSE(decompressInstruction(bomb));
    EXPECT_EQ(decompressInstruction(compressInstruction(Bytes(1000, 0)), 1000)->size(), 1000u);
    EXPECT_FALSE(decompressInstruction(compressInstruction(Bytes(1001, 0)), 1000));
}

TEST(MoshTimestamps, ReplyEchoesTheServerClockAdvanced) {
    MoshTimestamps timestamps;
    EXPECT_EQ(timestamps.timestampReply(5000), 0xFFFF);
    timestamps.recordReceived(1000, 70000);
    EXPECT_EQ(timestamps.timestampReply(70250), 1250);
    timestamps.recordReceived(65500, 100);
    EXPECT_EQ(timestamps.timestampReply(200), (65500 + 100) % 65536);
    EXPECT_EQ(MoshTimestamps::timestamp16(0x123456789), 0x6789);
}

} // namespace
} // namespace otterterm::mosh
