// Output search: one pass over the buffer's text, sixteen places at a time, counting lines as it goes.
#include "core/terminal/output_search.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

namespace otterterm::terminal {
namespace {

// Lower case of a code point in U+0080..U+07FF, or the code point itself. Only mappings that stay
// in that range are listed, so a two-byte character stays two bytes.
char32_t lowerTwoByte(char32_t cp) {
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
        (cp >= 0x410 && cp <= 0x42F))
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    if (cp >= 0x531 && cp <= 0x556)
        return cp + 0x30;
    if (cp == 0x178)
        return 0xFF;
    if (cp == 0x386)
        return 0x3AC;
    if (cp >= 0x388 && cp <= 0x38A)
        return cp + 0x25;
    if (cp == 0x38C)
        return 0x3CC;
    if (cp == 0x38E || cp == 0x38F)
        return cp + 0x3F;
    if (cp == 0x4C0)
        return 0x4CF;
    // Upper and lower case side by side: even code points are upper case here...
    const bool evenPairs = (cp >= 0x100 && cp <= 0x12F) || (cp >= 0x132 && cp <= 0x137) ||
                           (cp >= 0x14A && cp <= 0x177) || (cp >= 0x460 && cp <= 0x481) ||
                           (cp >= 0x48A && cp <= 0x4BF) || (cp >= 0x4D0 && cp <= 0x52F);
    if (evenPairs && cp % 2 == 0)
        return cp + 1;
    // ...and odd ones here.
    const bool oddPairs =
        (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E) || (cp >= 0x4C1 && cp <= 0x4CE);
    if (oddPairs && cp % 2 == 1)
        return cp + 1;
    return cp;
}

// Sixteen bytes compared at once (GCC and Clang vector extensions: SSE2 on x86-64, NEON on ARM).
using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlockSize = sizeof(Block);

Block loadBlock(const unsigned char* p) {
    Block block;
    std::memcpy(&block, p, kBlockSize);
    return block;
}

Block fill(unsigned char c) {
    Block block;
    std::memset(&block, c, kBlockSize);
    return block;
}

// Bit k set when byte k of a comparison's result is set.
template <class Mask> std::uint32_t bitsOf(Mask mask) {
#if defined(__SSE2__)
    return std::uint32_t(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
#else
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < kBlockSize; ++k)
        bits |= std::uint32_t(mask[k] != 0) << k;
    return bits;
#endif
}

// Finds the hits line by line as the text goes by: a place is a candidate when its first and
// last bytes match the query's, sixteen places at a time; only candidates are compared in full.
class LineSearch {
public:
    LineSearch(std::string_view text, std::string_view query, std::vector<OutputMatch>& matches)
        : m_text(reinterpret_cast<const unsigned char*>(text.data()))
        , m_size(text.size())
        , m_query(reinterpret_cast<const unsigned char*>(query.data()))
        , m_length(query.size())
        , m_matches(matches) {}

    void run() {
        if (m_size < m_length)
            return;
        const std::size_t lastStart = m_size - m_length; // the last place a hit can begin
        const Block first = fill(m_query[0]);
        const Block last = fill(m_query[m_length - 1]);
        const Block feed = fill('\n');
        std::size_t at = 0;
        for (; at + kBlockSize <= lastStart + 1; at += kBlockSize) {
            const Block head = loadBlock(m_text + at);
            const std::uint32_t feeds = bitsOf(head == feed);
            std::uint32_t places =
                feeds | bitsOf((head == first) & (loadBlock(m_text + at + m_length - 1) == last));
            for (; places != 0; places &= places - 1) {
                const int k = std::countr_zero(places);
                visit(at + std::size_t(k), (feeds >> k) & 1);
            }
        }
        for (; at <= lastStart; ++at) {
            const bool isFeed = m_text[at] == '\n';
            if (isFeed || (m_text[at] == m_query[0] && m_text[at + m_length - 1] == m_query[m_length - 1]))
                visit(at, isFeed);
        }
    }

private:
    // A line feed starts the next line; a candidate that matches is a hit unless it overlaps the
    // one before.
    void visit(std::size_t at, bool isFeed) {
        if (isFeed) {
            ++m_line;
            m_lineStart = at + 1;
        } else if (at >= m_next && std::memcmp(m_text + at, m_query, m_length) == 0) {
            m_matches.push_back({m_line, int(at - m_lineStart), int(m_length)});
            m_next = at + m_length;
        }
    }

    const unsigned char* m_text;
    std::size_t m_size;
    const unsigned char* m_query;
    std::size_t m_length;
    std::vector<OutputMatch>& m_matches;
    int m_line = 0;
    std::size_t m_lineStart = 0;
    std::size_t m_next = 0; // hits do not overlap: the next one begins here or later
};

} // namespace

void foldCase(std::string_view text, std::string& out) {
    const std::size_t n = text.size();
    out.resize(n);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    std::size_t i = 0;
    while (i < n) {
        if (i + kBlockSize <= n) {
            const Block bytes = loadBlock(in + i);
            if (bitsOf(bytes >= 0x80) == 0) {
                const Block lower = bytes | ((bytes >= 'A') & (bytes <= 'Z') & 0x20);
                std::memcpy(dst + i, &lower, kBlockSize);
                i += kBlockSize;
                continue;
            }
        }
        const unsigned char c = in[i];
        if (c < 0x80) {
            dst[i] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
            const char32_t lower = lowerTwoByte(char32_t(c & 0x1F) << 6 | (in[i + 1] & 0x3F));
            dst[i] = static_cast<unsigned char>(0xC0 | (lower >> 6));
            dst[i + 1] = static_cast<unsigned char>(0x80 | (lower & 0x3F));
            i += 2;
        } else {
            dst[i] = c;
            ++i;
        }
    }
}

std::vector<OutputMatch> searchOutput(std::string_view text, std::string_view query, bool matchCase) {
    std::vector<OutputMatch> matches;
    // A line never holds a line feed, so a query with one finds nothing.
    if (query.empty() || query.find('\n') != std::string_view::npos)
        return matches;
    std::string foldedText, foldedQuery;
    if (!matchCase) {
        foldCase(text, foldedText);
        foldCase(query, foldedQuery);
        text = foldedText;
        query = foldedQuery;
    }
    // A hit holds no line feed, so it lies within one line.
    LineSearch(text, query, matches).run();
    return matches;
}

} // namespace otterterm::terminal
