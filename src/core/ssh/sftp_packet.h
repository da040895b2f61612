#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// SFTP version 3: the packets we send and a reader for the ones the server sends back. No Qt here,
// so the fuzzer links it directly.
namespace otterterm::sftp {

enum class PacketType : uint8_t {
    init = 1,
    version = 2,
    open = 3,
    close = 4,
    read = 5,
    write = 6,
    fstat = 8,
    opendir = 11,
    readdir = 12,
    remove = 13,
    mkdir = 14,
    rmdir = 15,
    realpath = 16,
    rename = 18,
    status = 101,
    handle = 102,
    data = 103,
    name = 104,
    attrs = 105,
    extended = 200,
    extendedReply = 201,
};

enum class StatusCode : uint32_t {
    ok = 0,
    eof = 1,
    noSuchFile = 2,
    permissionDenied = 3,
    failure = 4,
    badMessage = 5,
    noConnection = 6,
    connectionLost = 7,
    opUnsupported = 8,
};

namespace openFlags {
inline constexpr uint32_t read = 0x01;
inline constexpr uint32_t write = 0x02;
inline constexpr uint32_t create = 0x08;
inline constexpr uint32_t truncate = 0x10;
} // namespace openFlags

inline constexpr uint32_t kVersion = 3;
// The largest packet we accept from a server; a read reply of our largest request fits well within.
inline constexpr uint32_t kMaxPacket = 256 * 1024 + 1024;

// The attributes the server sent; any of them may be missing.
struct Attributes {
    std::optional<uint64_t> size;
    std::optional<uint32_t> permissions;
    std::optional<uint32_t> mtime;

    bool operator==(const Attributes&) const = default;
};

struct NameEntry {
    std::string name;
    Attributes attributes;
};

struct Status {
    StatusCode code = StatusCode::ok;
    std::string message; // the server's text, or a plain text for its code when it sent none
};

struct Version {
    uint32_t version = 0;
    std::vector<std::pair<std::string, std::string>> extensions;

    bool has(std::string_view name) const;
};

// What the server's limits@openssh.com reply says; zero means "no limit given".
struct Limits {
    uint64_t maxPacket = 0;
    uint64_t maxRead = 0;
    uint64_t maxWrite = 0;
    uint64_t maxOpenHandles = 0;
};

// Appends one request packet to out: its length, type and request id, then the fields.
class PacketWriter {
public:
    PacketWriter(std::string& out, PacketType type);
    PacketWriter(std::string& out, PacketType type, uint32_t id);
    PacketWriter(const PacketWriter&) = delete;
    PacketWriter& operator=(const PacketWriter&) = delete;
    ~PacketWriter(); // fills in the length

    PacketWriter& u32(uint32_t v);
    PacketWriter& u64(uint64_t v);
    PacketWriter& string(std::string_view s);
    PacketWriter& emptyAttributes() { return u32(0); }

private:
    std::string& m_out;
    size_t m_start;
};

// Reads the fields of one packet body; every read past the end or of a bad length turns ok() false
// and yields an empty value from then on.
class PacketReader {
public:
    explicit PacketReader(std::string_view body)
        : m_rest(body) {}

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_rest.empty(); }
    uint8_t u8();
    uint32_t u32();
    uint64_t u64();
    std::string_view string();
    Attributes attributes();

private:
    bool take(size_t n, std::string_view& out);

    std::string_view m_rest;
    bool m_ok = true;
};

// One whole packet at the front of a stream of bytes from the server.
struct Frame {
    PacketType type;
    std::string_view body; // after the type byte
    size_t size;           // bytes the frame takes in the stream, length field included
};

// The first complete packet of buffer; none while it is incomplete. A length of zero or above
// kMaxPacket makes bad true: the stream cannot be trusted any further.
std::optional<Frame> nextFrame(std::string_view buffer, bool& bad);

std::optional<Version> decodeVersion(std::string_view body);
// Each of these reads a reply after its request id (the caller has read the id already).
std::optional<Status> decodeStatus(PacketReader& reader);
std::optional<std::vector<NameEntry>> decodeNames(PacketReader& reader);
std::optional<Limits> decodeLimits(PacketReader& reader);

// A text for a status code, for servers that send none.
std::string statusText(StatusCode code);

} // namespace otterterm::sftp
