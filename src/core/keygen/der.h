#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace otterterm::keygen {

using Bytes = std::vector<std::uint8_t>;

// Big integers travel as big-endian magnitudes; these strip leading zero bytes (zero stays one 0x00).
Bytes bigIntBytes(std::span<const std::uint8_t> magnitude);
Bytes bigIntBytes(std::uint64_t value);
// The shortest big-endian two's complement of a non-negative magnitude, as DER INTEGERs and SSH
// mpints carry it: a leading 0x00 keeps a set top bit from reading as a minus sign.
Bytes positiveIntBytes(std::span<const std::uint8_t> magnitude);

// Distinguished Encoding Rules pieces for the PKCS#1 private key.
Bytes derLength(std::size_t length);
Bytes derInteger(std::span<const std::uint8_t> magnitude);
Bytes derSequence(std::span<const Bytes> items);

} // namespace otterterm::keygen
