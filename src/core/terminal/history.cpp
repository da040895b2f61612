#include "core/terminal/history.h"

#include "core/terminal/char_width.h"
#include "core/terminal/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace otterterm::terminal {
namespace {

// Layout of one row: flags byte, varint cell count, varint run count, runs (varint length, field
// mask byte, then fg/bg as 4 bytes and attrs as 2 bytes where not default), then the text: one
// UTF-8 character per cell that is not a wide tail (a NUL byte for a never-written cell), with the
// cell's combining marks right after it.

std::uint32_t getVarint(const unsigned char*& p, const unsigned char* end) {
    std::uint32_t v = 0;
    int shift = 0;
    while (p < end && shift < 35) {
        std::uint8_t b = *p++;
        v |= std::uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
        shift += 7;
    }
    return v;
}

// The stored text was written by push, so it is well formed.
char32_t getUtf8(const unsigned char*& p, const unsigned char* end) {
    std::uint8_t b = *p++;
    if (b < 0x80)
        return b;
    int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    char32_t cp = b & (0x3F >> n);
    while (n-- > 0 && p < end)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

} // namespace

History::History(int capacity)
    : m_capacity(std::max(0, capacity)) {}

void History::push(const Cell* cells, int count, bool wrapped, const Combining& combining) {
    if (m_capacity == 0)
        return;
    // Drop the blank tail.
    while (count > 0 && cells[count - 1].isBlank())
        --count;

    std::size_t combiningUnits = 0;
    for (const auto& e : combining)
        combiningUnits += e.second.size();
    // Worst case: a run per cell (5 + 1 + 10 bytes) and four bytes per character.
    const std::size_t runBound = std::size_t(count) * 16;
    const std::size_t textBound = std::size_t(count) * 4 + combiningUnits * 4;
    if (m_scratch.size() < 16 + runBound + textBound)
        m_scratch.resize(16 + runBound + textBound + 256);
    unsigned char* const runs0 = reinterpret_cast<unsigned char*>(m_scratch.data()) + 16;
    unsigned char* const text0 = runs0 + runBound;
    unsigned char* r = runs0;
    unsigned char* t = text0;
    auto varint = [](unsigned char*& o, std::uint32_t v) {
        while (v >= 0x80) {
            *o++ = static_cast<unsigned char>((v & 0x7F) | 0x80);
            v >>= 7;
        }
        *o++ = static_cast<unsigned char>(v);
    };
    auto closeRun = [&](const Cell& c, int len) {
        varint(r, std::uint32_t(len));
        const std::uint32_t a = c.attrs & attr::kStyleMask;
        *r++ = static_cast<unsigned char>((c.fg ? 1 : 0) | (c.bg ? 2 : 0) | (a ? 4 : 0));
        if (c.fg) {
            std::memcpy(r, &c.fg, 4);
            r += 4;
        }
        if (c.bg) {
            std::memcpy(r, &c.bg, 4);
            r += 4;
        }
        if (a) {
            *r++ = static_cast<unsigned char>(a & 0xFF);
            *r++ = static_cast<unsigned char>(a >> 8);
        }
    };
    std::uint32_t runs = 0;
    int runStart = 0;
    std::size_t nextMark = 0;
#if defined(__SSE2__)
    // The cell XOR the run's style (character zeroed) may differ only in the low 7 bits when the
    // cell is plain ASCII in that style.
    const __m128i asciiMask = _mm_set_epi32(-1, -1, -1, int(0xFFFFFF80u));
    auto runTemplate = [&](int start) {
        Cell style = cells[start];
        style.ch = 0;
        style.attrs &= attr::kStyleMask;
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&style));
    };
    __m128i tmpl = runTemplate(0);
#endif
    for (int x = 0; x < count;) {
        const Cell& c = cells[x];
        const Cell& r0 = cells[runStart];
        if (c.ch < 0x80 && c.fg == r0.fg && c.bg == r0.bg && c.attrs == (r0.attrs & attr::kStyleMask)) {
            *t++ = static_cast<unsigned char>(c.ch);
            ++x;
#if defined(__SSE2__)
            // Four cells at a time while the plain ASCII run goes on.
            while (count - x >= 4) {
                const auto* p = reinterpret_cast<const __m128i*>(cells + x);
                const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
                const __m128i c2 = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
                const __m128i diff =
                    _mm_or_si128(_mm_or_si128(_mm_xor_si128(a, tmpl), _mm_xor_si128(b, tmpl)),
                                 _mm_or_si128(_mm_xor_si128(c2, tmpl), _mm_xor_si128(d, tmpl)));
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(diff, asciiMask), _mm_setzero_si128())) !=
                    0xFFFF)
                    break;
                t[0] = static_cast<unsigned char>(_mm_cvtsi128_si32(a));
                t[1] = static_cast<unsigned char>(_mm_cvtsi128_si32(b));
                t[2] = static_cast<unsigned char>(_mm_cvtsi128_si32(c2));
                t[3] = static_cast<unsigned char>(_mm_cvtsi128_si32(d));
                t += 4;
                x += 4;
            }
#endif
            continue;
        }
        if (x > runStart && !c.sameStyle(r0)) {
            closeRun(r0, x - runStart);
            ++runs;
            runStart = x;
#if defined(__SSE2__)
            tmpl = runTemplate(x);
#endif
        }
        ++x;
        if (c.attrs & attr::kWideTail)
            continue;
        t = encodeUtf8(c.ch, t);
        if (c.attrs & attr::kHasCombining) {
            while (nextMark < combining.size() && combining[nextMark].first < x - 1)
                ++nextMark;
            if (nextMark < combining.size() && combining[nextMark].first == x - 1)
                for (char32_t m : combining[nextMark].second)
                    t = encodeUtf8(m, t);
        }
    }
    if (count > runStart) {
        closeRun(cells[runStart], count - runStart);
        ++runs;
    }

    unsigned char header[16];
    unsigned char* h = header;
    *h++ = wrapped ? 1 : 0;
    varint(h, std::uint32_t(count));
    varint(h, runs);
    const std::size_t hl = std::size_t(h - header), rl = std::size_t(r - runs0), tl = std::size_t(t - text0);

    std::string* slot;
    if (m_size < m_capacity) {
        if (m_rows.size() < std::size_t(m_capacity))
            m_rows.emplace_back();
        slot = &m_rows[std::size_t((m_head + m_size) % m_capacity)];
        ++m_size;
    } else {
        slot = &m_rows[std::size_t(m_head)];
        m_head = (m_head + 1) % m_capacity;
    }
    slot->resize(hl + rl + tl);
    char* o = slot->data();
    std::memcpy(o, header, hl);
    std::memcpy(o + hl, runs0, rl);
    std::memcpy(o + hl + rl, text0, tl);
}

void History::decode(const std::string& data, int cols, RowView& out) {
    out.cells.assign(std::size_t(std::max(cols, 0)), Cell{});
    out.combining.clear();
    out.wrapped = false;
    if (data.empty())
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const auto* end = p + data.size();
    out.wrapped = (*p++ & 1) != 0;
    int count = int(getVarint(p, end));
    std::uint32_t runs = getVarint(p, end);
    int x = 0;
    for (std::uint32_t r = 0; r < runs && p < end; ++r) {
        int len = int(getVarint(p, end));
        if (p >= end)
            break;
        std::uint8_t mask = *p++;
        Cell c;
        if ((mask & 1) && end - p >= 4) {
            std::memcpy(&c.fg, p, 4);
            p += 4;
        }
        if ((mask & 2) && end - p >= 4) {
            std::memcpy(&c.bg, p, 4);
            p += 4;
        }
        if ((mask & 4) && end - p >= 2) {
            c.attrs = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
            p += 2;
        }
        for (int i = 0; i < len && x < cols; ++i, ++x)
            out.cells[std::size_t(x)] = c;
    }
    int limit = std::min(count, cols);
    x = -1;
    while (p < end) {
        char32_t cp = getUtf8(p, end);
        if (x >= 0 && cp != 0 && charWidth(cp) == 0) {
            if (x < limit) {
                out.cells[std::size_t(x)].attrs |= attr::kHasCombining;
                if (out.combining.empty() || out.combining.back().first != x)
                    out.combining.emplace_back(std::uint16_t(x), std::u32string());
                out.combining.back().second.push_back(cp);
            }
            continue;
        }
        if (x < 0)
            x = 0;
        else
            x += (out.cells[std::size_t(x)].attrs & attr::kWideHead) ? 2 : 1;
        if (x >= limit)
            break;
        Cell& c = out.cells[std::size_t(x)];
        c.ch = cp;
        if (cp >= 0x1100 && charWidth(cp) == 2 && x + 1 < limit) {
            c.attrs |= attr::kWideHead;
            Cell& t = out.cells[std::size_t(x + 1)];
            t.ch = 0;
            t.attrs |= attr::kWideTail;
        }
    }
}

void History::read(int i, int cols, RowView& out) const {
    static const std::string kBlankRow; // what a row outside the history reads as
    decode(i >= 0 && i < m_size ? m_rows[std::size_t((m_head + i) % m_capacity)] : kBlankRow, cols, out);
}

bool History::popNewest(int cols, RowView& out) {
    if (m_size == 0)
        return false;
    std::string& slot = m_rows[std::size_t((m_head + m_size - 1) % m_capacity)];
    decode(slot, cols, out);
    std::string().swap(slot);
    --m_size;
    return true;
}

void History::clear() {
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_head = 0;
    m_size = 0;
}

std::size_t History::memoryBytes() const {
    std::size_t total = m_rows.capacity() * sizeof(std::string);
    for (const auto& r : m_rows)
        if (r.capacity() > 15)
            total += ((r.capacity() + 1 + 8 + 15) / 16) * 16;
    return total;
}

} // namespace otterterm::terminal
