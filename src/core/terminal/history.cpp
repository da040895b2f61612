#include "core/terminal/history.h"

#include "core/terminal/char_width.h"
#include "core/terminal/packed_row.h"
#include "core/terminal/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace otterterm::terminal {
namespace {

using packing::putRun;
using packing::putUtf8;
using packing::putVarint;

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

// Copies the characters of cells [x, count) while they are plain ASCII in exactly the style of
// `style` (no layout flags); returns where that stops.
inline int copyAsciiSpan(const Cell* cells, int x, int count, const Cell& style, unsigned char*& t) {
#if defined(__SSE2__)
    // A cell XOR the style (character zeroed) may differ only in the low 7 bits.
    const __m128i tmpl = _mm_setr_epi32(0, int(style.fg), int(style.bg), int(style.attrs & attr::kStyleMask));
    const __m128i mask = _mm_setr_epi32(int(0xFFFFFF80u), -1, -1, -1);
    const auto* p = reinterpret_cast<const __m128i*>(cells);
    // The characters of four cells, as four bytes.
    auto chars = [](__m128i a, __m128i b, __m128i c, __m128i d) {
        const __m128i lo = _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
        const __m128i w = _mm_packs_epi32(lo, lo);
        return _mm_packus_epi16(w, w);
    };
    while (count - x >= 8) {
        const __m128i a = _mm_loadu_si128(p + x), b = _mm_loadu_si128(p + x + 1);
        const __m128i c = _mm_loadu_si128(p + x + 2), d = _mm_loadu_si128(p + x + 3);
        const __m128i e = _mm_loadu_si128(p + x + 4), f = _mm_loadu_si128(p + x + 5);
        const __m128i g = _mm_loadu_si128(p + x + 6), h = _mm_loadu_si128(p + x + 7);
        const __m128i diff =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_xor_si128(a, tmpl), _mm_xor_si128(b, tmpl)),
                                      _mm_or_si128(_mm_xor_si128(c, tmpl), _mm_xor_si128(d, tmpl))),
                         _mm_or_si128(_mm_or_si128(_mm_xor_si128(e, tmpl), _mm_xor_si128(f, tmpl)),
                                      _mm_or_si128(_mm_xor_si128(g, tmpl), _mm_xor_si128(h, tmpl))));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(diff, mask), _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(t),
                         _mm_unpacklo_epi32(chars(a, b, c, d), chars(e, f, g, h)));
        t += 8;
        x += 8;
    }
    // Then four cells where the span ends, without a branch per cell: bits 4i..4i+3 of `same` are
    // set when cell i matches in all four fields.
    if (count - x >= 4) {
        const __m128i a = _mm_loadu_si128(p + x), b = _mm_loadu_si128(p + x + 1);
        const __m128i c = _mm_loadu_si128(p + x + 2), d = _mm_loadu_si128(p + x + 3);
        auto matches = [&](__m128i cell) {
            const __m128i diff = _mm_and_si128(_mm_xor_si128(cell, tmpl), mask);
            return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(diff, _mm_setzero_si128()))));
        };
        const unsigned same = matches(a) | (matches(b) << 4) | (matches(c) << 8) | (matches(d) << 12);
        const int k = std::countr_one(same) / 4;
        const int v = _mm_cvtsi128_si32(chars(a, b, c, d));
        std::memcpy(t, &v, 4);
        t += k;
        x += k;
        if (k < 4)
            return x;
    }
#endif
    const std::uint32_t attrs = style.attrs & attr::kStyleMask;
    for (; x < count; ++x) {
        const Cell& c = cells[x];
        if (c.ch >= 0x80 || c.fg != style.fg || c.bg != style.bg || c.attrs != attrs)
            break;
        *t++ = static_cast<unsigned char>(c.ch);
    }
    return x;
}

// Like copyAsciiSpan for wide characters without marks: head and tail in exactly the style.
inline int copyWideSpan(const Cell* cells, int x, int count, const Cell& style, unsigned char*& t) {
    const std::uint32_t attrs = style.attrs & attr::kStyleMask;
#if defined(__SSE2__)
    const __m128i head = _mm_setr_epi32(0, int(style.fg), int(style.bg), int(attrs | attr::kWideHead));
    const __m128i tail = _mm_setr_epi32(0, int(style.fg), int(style.bg), int(attrs | attr::kWideTail));
    const __m128i mask = _mm_setr_epi32(0, -1, -1, -1);
    const auto* p = reinterpret_cast<const __m128i*>(cells);
    for (; count - x >= 2; x += 2) {
        const __m128i a = _mm_loadu_si128(p + x);
        const __m128i diff =
            _mm_or_si128(_mm_xor_si128(a, head), _mm_xor_si128(_mm_loadu_si128(p + x + 1), tail));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(diff, mask), _mm_setzero_si128())) != 0xFFFF)
            break;
        t = putUtf8(char32_t(_mm_cvtsi128_si32(a)), t);
    }
#else
    for (; count - x >= 2; x += 2) {
        const Cell& h = cells[x];
        const Cell& tl = cells[x + 1];
        if (h.attrs != (attrs | attr::kWideHead) || tl.attrs != (attrs | attr::kWideTail) ||
            h.fg != style.fg || h.bg != style.bg || tl.fg != style.fg || tl.bg != style.bg)
            break;
        t = putUtf8(h.ch, t);
    }
#endif
    return x;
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
    // Worst case: a run per cell (5 + 1 + 10 bytes) and four bytes per character, plus the slack
    // of putUtf8's four-byte store and the eight-byte store of the ASCII copy.
    const std::size_t runBound = std::size_t(count) * 16;
    const std::size_t textBound = std::size_t(count) * 4 + combiningUnits * 4 + 8;
    if (m_scratch.size() < 16 + runBound + textBound)
        m_scratch.resize(16 + runBound + textBound + 256);
    unsigned char* const runs0 = reinterpret_cast<unsigned char*>(m_scratch.data()) + 16;
    unsigned char* const text0 = runs0 + runBound;
    unsigned char* r = runs0;
    unsigned char* t = text0;
    std::uint32_t runs = 0;
    std::size_t nextMark = 0;
    for (int x = 0; x < count;) {
        // One run: every cell from x on in the style of cells[x].
        const int start = x;
        const Cell& style = cells[x];
        for (;;) {
            auto atWideHead = [&] { return x < count && (cells[x].attrs & attr::kWideHead); };
            if (!atWideHead())
                x = copyAsciiSpan(cells, x, count, style, t);
            if (atWideHead())
                x = copyWideSpan(cells, x, count, style, t);
            if (x == count || !cells[x].sameStyle(style))
                break; // the end of the row or of the style
            // Anything else in the style, one cell: a character with marks, outside ASCII or
            // narrow, a wide character cut short.
            const Cell& c = cells[x];
            if (!(c.attrs & attr::kWideTail)) {
                t = putUtf8(c.ch, t);
                if (c.attrs & attr::kHasCombining) {
                    while (nextMark < combining.size() && combining[nextMark].first < x)
                        ++nextMark;
                    if (nextMark < combining.size() && combining[nextMark].first == x)
                        for (char32_t m : combining[nextMark].second)
                            t = putUtf8(m, t);
                }
            }
            ++x;
        }
        putRun(r, style.style(), x - start);
        ++runs;
    }

    // The header goes right before the runs, in the room left for it, so they copy as one.
    unsigned char header[16];
    unsigned char* h = header;
    *h++ = wrapped ? 1 : 0;
    putVarint(h, std::uint32_t(count));
    putVarint(h, runs);
    const std::size_t hl = std::size_t(h - header), tl = std::size_t(t - text0);
    unsigned char* const head0 = runs0 - hl;
    std::memcpy(head0, header, hl);
    const std::size_t rl = std::size_t(r - head0);

    unsigned char* o = append(rl + tl);
    std::memcpy(o, head0, rl);
    std::memcpy(o + rl, text0, tl);
}

void History::push(const PackedRow& row, int cols, bool wrapped) {
    if (m_capacity == 0)
        return;
    // Cells erased in a colour after the text count as written, up to the end of the row.
    const int tail = row.fill() == color::kDefault ? 0 : std::max(cols - row.cells(), 0);
    const Style tailStyle{color::kDefault, row.fill(), 0};
    std::uint32_t runs = row.runCount();
    unsigned char last[2 * packing::kMaxRunBytes];
    unsigned char* r = last;
    if (tail > 0 && row.openLength() > 0 && row.openStyle() == tailStyle) {
        putRun(r, tailStyle, row.openLength() + tail);
    } else {
        if (row.openLength() > 0)
            putRun(r, row.openStyle(), row.openLength());
        if (tail > 0) {
            putRun(r, tailStyle, tail);
            ++runs;
        }
    }
    unsigned char header[16];
    unsigned char* h = header;
    *h++ = wrapped ? 1 : 0;
    putVarint(h, std::uint32_t(row.cells() + tail));
    putVarint(h, runs);
    const std::size_t hl = std::size_t(h - header), ll = std::size_t(r - last);
    // Header and last run are stored whole, past their ends too (into the slack): fixed-size
    // copies instead of calls, for every line of output.
    unsigned char* o = append(hl + row.runBytes() + ll + row.textBytes() + std::size_t(tail), sizeof last);
    std::memcpy(o, header, sizeof header);
    o += hl;
    if (row.runBytes() > 0)
        std::memcpy(o, row.runs(), row.runBytes());
    o += row.runBytes();
    std::memcpy(o, last, sizeof last);
    o += ll;
    packing::copyBytes(o, reinterpret_cast<const char*>(row.text()), row.textBytes());
    // A NUL character per erased cell.
    if (tail > 0)
        std::memset(o + row.textBytes(), 0, std::size_t(tail));
}

unsigned char* History::append(std::size_t length, std::size_t slack) {
    if (m_size == m_capacity)
        dropOldest();
    // The ring's index without a division: this runs for every line of output.
    const int end = m_head + m_size;
    const std::size_t slot = std::size_t(end < m_capacity ? end : end - m_capacity);
    if (slot >= m_rows.size())
        m_rows.resize(slot + 1);
    unsigned char* o = reserve(length, slack);
    m_rows[slot] = RowRef{o, length};
    ++m_size;
    return o;
}

unsigned char* History::reserve(std::size_t length, std::size_t slack) {
    // Large enough that the few blocks cut short or partly dropped cost little.
    constexpr std::size_t kBlockBytes = 64 * 1024;
    const std::size_t room = length + slack;
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < room) {
        Block b = std::move(m_spare);
        m_spare = Block{};
        if (b.size < room) {
            b.size = std::max(kBlockBytes, room);
            b.bytes = std::make_unique_for_overwrite<unsigned char[]>(b.size);
        }
        m_blocks.push_back(std::move(b));
    }
    Block& b = m_blocks.back();
    unsigned char* o = b.bytes.get() + b.used;
    b.used += length;
    ++b.rows;
    return o;
}

void History::dropOldest() {
    Block& b = m_blocks.front();
    if (++m_head == m_capacity)
        m_head = 0;
    --m_size;
    if (--b.rows > 0)
        return;
    b.used = 0;
    if (m_blocks.size() > 1) {
        if (!m_spare.bytes || b.size > m_spare.size)
            m_spare = std::move(b);
        m_blocks.pop_front();
    }
}

void History::decode(const unsigned char* p, std::size_t length, int cols, RowView& out) {
    out.cells.assign(std::size_t(std::max(cols, 0)), Cell{});
    out.combining.clear();
    out.wrapped = false;
    if (length == 0)
        return;
    const auto* end = p + length;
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
    // A row outside the history reads as a blank one.
    const RowRef row = i >= 0 && i < m_size ? m_rows[std::size_t((m_head + i) % m_capacity)] : RowRef{};
    decode(row.data, row.length, cols, out);
}

bool History::popNewest(int cols, RowView& out) {
    if (m_size == 0)
        return false;
    const RowRef row = m_rows[std::size_t((m_head + m_size - 1) % m_capacity)];
    decode(row.data, row.length, cols, out);
    --m_size;
    // The newest row ends the newest block.
    Block& b = m_blocks.back();
    b.used -= row.length;
    if (--b.rows == 0 && m_blocks.size() > 1)
        m_blocks.pop_back();
    return true;
}

void History::clear() {
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_blocks.clear();
    m_spare = Block{};
    m_head = 0;
    m_size = 0;
}

std::size_t History::memoryBytes() const {
    std::size_t total = m_rows.capacity() * sizeof(RowRef) + m_spare.size;
    for (const Block& b : m_blocks)
        total += b.size;
    return total;
}

} // namespace otterterm::terminal
