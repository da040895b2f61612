#include "core/utf8_decoder.h"

#include "core/terminal/utf8.h"

#include <cstdint>
#include <cstring>

namespace otterterm {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// End of the run of ASCII bytes starting at i; remote output is mostly ASCII, so it is scanned
// eight bytes at a time (a byte at or above 0x80 sets its top bit).
std::size_t asciiRunEnd(std::string_view bytes, std::size_t i) {
    const std::size_t n = bytes.size();
    for (std::uint64_t word; i + 8 <= n; i += 8) {
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    return i;
}

} // namespace

void Utf8StreamDecoder::decode(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        if (m_need == 0) {
            const std::size_t s = i;
            i = asciiRunEnd(bytes, i);
            out.append(bytes.data() + s, i - s);
            if (i == n)
                break;
            const auto c = static_cast<unsigned char>(bytes[i++]);
            const terminal::Utf8Lead lead = terminal::utf8Lead(c);
            if (lead.need == 0) {
                out.append(kReplacement);
                continue;
            }
            m_need = lead.need;
            m_lower = lead.lower;
            m_upper = lead.upper;
            m_pending[0] = char(c);
            m_have = 1;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < m_lower || c > m_upper) {
            // The sequence broke off: replace what we had and look at this byte again.
            out.append(kReplacement);
            m_need = 0;
            m_have = 0;
            continue;
        }
        ++i;
        m_lower = 0x80;
        m_upper = 0xBF;
        m_pending[m_have++] = char(c);
        if (--m_need == 0) {
            out.append(m_pending, std::size_t(m_have));
            m_have = 0;
        }
    }
}

std::string Utf8StreamDecoder::flush() {
    if (m_need == 0)
        return {};
    m_need = 0;
    m_have = 0;
    return std::string(kReplacement);
}

} // namespace otterterm
