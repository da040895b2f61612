#include "core/utf8_decoder.h"

#include "core/terminal/utf8.h"

namespace otterterm {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool isAsciiRunByte(unsigned char c) {
    return c < 0x80;
}

} // namespace

void Utf8StreamDecoder::decode(std::string_view bytes, std::string& out) {
    out.reserve(out.size() + bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        if (m_need == 0) {
            std::size_t s = i;
            while (i < n && isAsciiRunByte(static_cast<unsigned char>(bytes[i])))
                ++i;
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
