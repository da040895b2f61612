#include "core/keygen/ssh_writer.h"

namespace otterterm::keygen {

SshWriter& SshWriter::u32(std::uint32_t value) {
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 24));
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 16));
    m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    m_bytes.push_back(static_cast<std::uint8_t>(value));
    return *this;
}

SshWriter& SshWriter::string(std::span<const std::uint8_t> data) {
    u32(static_cast<std::uint32_t>(data.size()));
    return raw(data);
}

SshWriter& SshWriter::string(std::string_view text) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.data());
    return string(std::span<const std::uint8_t>(first, text.size()));
}

SshWriter& SshWriter::mpint(std::span<const std::uint8_t> magnitude) {
    const Bytes content = positiveIntBytes(magnitude);
    return string(std::span<const std::uint8_t>(content));
}

SshWriter& SshWriter::raw(std::span<const std::uint8_t> data) {
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    return *this;
}

SshWriter& SshWriter::raw(std::uint8_t byte) {
    m_bytes.push_back(byte);
    return *this;
}

} // namespace otterterm::keygen
