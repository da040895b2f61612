#include "core/mosh/transport.h"

#include "core/error.h"

#include <array>
#include <chrono>
#include <cstring>
#include <zlib.h>

namespace otterterm::mosh {

namespace {

constexpr std::uint64_t kDirectionBit = std::uint64_t{1} << 63;

void putBigEndian(std::uint8_t* out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out[size - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint64_t getBigEndian(const std::uint8_t* in, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | in[i];
    }
    return value;
}

} // namespace

MoshPacketCodec::MoshPacketCodec(ByteView key, MoshDirection sending)
    : m_ocb(key)
    , m_sending(sending) {}

Bytes MoshPacketCodec::encode(std::uint16_t timestamp, std::uint16_t timestampReply, ByteView payload) {
    std::uint64_t seq = m_nextSeq++ & ~kDirectionBit;
    if (m_sending == MoshDirection::ToClient) {
        seq |= kDirectionBit;
    }
    std::array<std::uint8_t, 12> nonce{};
    putBigEndian(nonce.data() + 4, seq, 8);

    Bytes plaintext(4 + payload.size());
    putBigEndian(plaintext.data(), timestamp, 2);
    putBigEndian(plaintext.data() + 2, timestampReply, 2);
    if (!payload.empty()) {
        std::memcpy(plaintext.data() + 4, payload.data(), payload.size());
    }
    const Bytes sealed = m_ocb.encrypt(nonce, plaintext);

    Bytes datagram;
    datagram.reserve(8 + sealed.size());
    datagram.insert(datagram.end(), nonce.begin() + 4, nonce.end());
    datagram.insert(datagram.end(), sealed.begin(), sealed.end());
    return datagram;
}

std::optional<MoshPacket> MoshPacketCodec::decode(ByteView datagram) {
    if (datagram.size() < kOverhead) {
        return std::nullopt;
    }
    const bool toClient = (datagram[0] & 0x80) != 0;
    if (toClient == (m_sending == MoshDirection::ToClient)) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 12> nonce{};
    std::memcpy(nonce.data() + 4, datagram.data(), 8);
    auto plaintext = m_ocb.decrypt(nonce, datagram.subspan(8));
    if (!plaintext || plaintext->size() < 4) {
        return std::nullopt;
    }
    MoshPacket packet;
    packet.timestamp = static_cast<std::uint16_t>(getBigEndian(plaintext->data(), 2));
    // The payload keeps the plaintext's buffer: no second allocation per datagram.
    plaintext->erase(plaintext->begin(), plaintext->begin() + 4);
    packet.payload = std::move(*plaintext);
    return packet;
}

std::vector<Bytes> MoshFragmenter::fragment(ByteView instruction) {
    const std::size_t count =
        instruction.empty() ? 1 : (instruction.size() + kMaxFragmentData - 1) / kMaxFragmentData;
    if (count > kMaxFragments) {
        throw Error("Mosh instruction is too large to send");
    }
    const std::uint64_t id = m_nextId++;
    std::vector<Bytes> fragments;
    fragments.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t begin = k * kMaxFragmentData;
        const std::size_t end = std::min(begin + kMaxFragmentData, instruction.size());
        Bytes fragment(kHeaderSize + (end - begin));
        putBigEndian(fragment.data(), id, 8);
        const std::uint16_t field = static_cast<std::uint16_t>(k | (k + 1 == count ? 0x8000 : 0));
        putBigEndian(fragment.data() + 8, field, 2);
        if (end > begin) {
            std::memcpy(fragment.data() + kHeaderSize, instruction.data() + begin, end - begin);
        }
        fragments.push_back(std::move(fragment));
    }
    return fragments;
}

void MoshFragmenter::reset() {
    m_currentId.reset();
    m_fragments.clear();
    m_finalNumber.reset();
    m_heldBytes = 0;
}

std::optional<Bytes> MoshFragmenter::assemble(ByteView fragment) {
    if (fragment.size() < kHeaderSize) {
        return std::nullopt;
    }
    const std::uint64_t id = getBigEndian(fragment.data(), 8);
    const auto field = static_cast<std::uint16_t>(getBigEndian(fragment.data() + 8, 2));
    const bool final = (field & 0x8000) != 0;
    const std::size_t number = field & 0x7FFF;

    if (m_currentId != id) {
        if (m_currentId && id < *m_currentId) {
            return std::nullopt;
        }
        reset();
        m_currentId = id;
    }

    if (m_finalNumber && number > *m_finalNumber) {
        return std::nullopt;
    }
    const ByteView data = fragment.subspan(kHeaderSize);
    const auto slot = m_fragments.try_emplace(number).first;
    const std::size_t held = m_heldBytes - slot->second.size() + data.size();
    if (held > kMaxAssembledSize) {
        // More than any sane instruction: give the partial one up.
        reset();
        return std::nullopt;
    }
    slot->second.assign(data.begin(), data.end());
    m_heldBytes = held;
    if (final) {
        m_finalNumber = number;
        // Fragments numbered past the last one belong to no instruction.
        for (auto it = m_fragments.upper_bound(number); it != m_fragments.end(); it = m_fragments.erase(it)) {
            m_heldBytes -= it->second.size();
        }
    }

    // Every number up to the final one is present once the count reaches it.
    if (!m_finalNumber || m_fragments.size() != *m_finalNumber + 1) {
        return std::nullopt;
    }
    Bytes instruction;
    instruction.reserve(m_heldBytes);
    for (const auto& [index, piece] : m_fragments) {
        instruction.insert(instruction.end(), piece.begin(), piece.end());
    }
    reset();
    return instruction;
}

namespace {

// zlib streams are costly to set up (hundreds of KiB of tables); each thread keeps one of each
// and resets it per instruction.
struct Deflater {
    z_stream stream{};
    bool ok = deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    ~Deflater() { deflateEnd(&stream); }
};

struct Inflater {
    z_stream stream{};
    bool ok = inflateInit2(&stream, 15) == Z_OK;
    ~Inflater() { inflateEnd(&stream); }
};

} // namespace

Bytes compressInstruction(ByteView instruction) {
    thread_local Deflater deflater;
    z_stream& stream = deflater.stream;
    if (!deflater.ok || deflateReset(&stream) != Z_OK) {
        throw Error("zlib is not available");
    }
    Bytes out(deflateBound(&stream, static_cast<uLong>(instruction.size())));
    stream.next_in = const_cast<Bytef*>(instruction.data());
    stream.avail_in = static_cast<uInt>(instruction.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    if (rc != Z_STREAM_END) {
        throw Error("Compression failed");
    }
    return out;
}

std::optional<Bytes> decompressInstruction(ByteView compressed, std::size_t maxSize) {
    thread_local Inflater inflater;
    z_stream& stream = inflater.stream;
    if (!inflater.ok || inflateReset(&stream) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    Bytes out;
    std::array<std::uint8_t, 16384> chunk;
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            break;
        }
        const std::size_t produced = chunk.size() - stream.avail_out;
        if (out.size() + produced > maxSize) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(produced));
        if (rc == Z_OK && produced == 0 && stream.avail_in == 0) {
            rc = Z_BUF_ERROR; // input ended before the stream did
        }
    }
    if (rc != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

std::int64_t nowMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint16_t MoshTimestamps::timestampReply(std::int64_t nowMs) const {
    if (m_lastServerTimestamp < 0) {
        return kNoReply;
    }
    return static_cast<std::uint16_t>((m_lastServerTimestamp + (nowMs - m_lastReceiveTime)) & 0xFFFF);
}

void MoshTimestamps::recordReceived(std::uint16_t serverTimestamp, std::int64_t nowMs) {
    m_lastServerTimestamp = serverTimestamp;
    m_lastReceiveTime = nowMs;
}

} // namespace otterterm::mosh
