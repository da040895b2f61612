#pragma once

#include "core/keygen/der.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace otterterm::keygen {

// Builds SSH wire encodings: big-endian lengths, length-prefixed strings and mpints.
class SshWriter {
public:
    SshWriter& u32(std::uint32_t value);
    SshWriter& string(std::span<const std::uint8_t> data);
    SshWriter& string(std::string_view text);
    // Only for positive values (zero would need an empty string).
    SshWriter& mpint(std::span<const std::uint8_t> magnitude);
    SshWriter& raw(std::span<const std::uint8_t> data);
    SshWriter& raw(std::uint8_t byte);

    const Bytes& bytes() const { return m_bytes; }

private:
    Bytes m_bytes;
};

} // namespace otterterm::keygen
