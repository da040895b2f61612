/*
 * Builds DER for positive INTEGERs and SEQUENCEs. Magnitudes lose their leading zeros, gain a 0x00
 * byte when the top bit is set, and are wrapped with a tag and a short- or long-form length.
 */
#include "core/keygen/der.h"

namespace otterterm::keygen {

namespace {

constexpr std::uint8_t kTagInteger = 0x02;
constexpr std::uint8_t kTagSequence = 0x30;

void appendTagged(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> content) {
    out.push_back(tag);
    const Bytes length = derLength(content.size());
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), content.begin(), content.end());
}

} // namespace

Bytes bigIntBytes(std::span<const std::uint8_t> magnitude) {
    std::size_t first = 0;
    while (first < magnitude.size() && magnitude[first] == 0)
        ++first;
    // An empty or all-zero magnitude encodes as a single 0x00, since integer content is never
    // empty.
    if (first == magnitude.size())
        return Bytes{0x00};
    return Bytes(magnitude.begin() + static_cast<std::ptrdiff_t>(first), magnitude.end());
}

Bytes bigIntBytes(std::uint64_t value) {
    Bytes out(8);
    // Writes the value big-endian into 8 bytes and reuses the trim; e.g. 300 gives 01 2C.
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    return bigIntBytes(std::span<const std::uint8_t>(out));
}

Bytes positiveIntBytes(std::span<const std::uint8_t> magnitude) {
    Bytes content = bigIntBytes(magnitude);
    // The 0x00 keeps the value positive in two's complement; e.g. magnitude 80 becomes 00 80.
    if (content.front() & 0x80)
        content.insert(content.begin(), 0x00);
    return content;
}

Bytes derLength(std::size_t length) {
    // Lengths of 128 and up use the long form: 0x80 plus the count of length bytes, then the bytes
    // themselves; e.g. 300 gives 82 01 2C.
    if (length < 128)
        return Bytes{static_cast<std::uint8_t>(length)};
    const Bytes digits = bigIntBytes(static_cast<std::uint64_t>(length));
    Bytes out{static_cast<std::uint8_t>(0x80 + digits.size())};
    out.insert(out.end(), digits.begin(), digits.end());
    return out;
}

Bytes derInteger(std::span<const std::uint8_t> magnitude) {
    Bytes out;
    appendTagged(out, kTagInteger, positiveIntBytes(magnitude));
    return out;
}

Bytes derSequence(std::span<const Bytes> items) {
    Bytes content;
    for (const Bytes& item : items)
        content.insert(content.end(), item.begin(), item.end());
    Bytes out;
    appendTagged(out, kTagSequence, content);
    return out;
}

} // namespace otterterm::keygen
