#pragma once

#include "core/terminal/cell.h"
#include "core/terminal/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace otterterm::terminal {

// The compact form of a row in the scroll-back: flags byte (bit 0: wrapped), varint cell count,
// varint run count, runs (varint length, field mask byte, then fg/bg as 4 bytes and attrs as 2 bytes
// where not default), then the text: one UTF-8 character per cell that is not a wide tail (a NUL byte
// for a never-written cell), with the cell's combining marks right after it.
namespace packing {

// Longest run and header, in bytes.
constexpr std::size_t kMaxRunBytes = 5 + 1 + 10;
constexpr std::size_t kMaxHeaderBytes = 1 + 5 + 5;

inline void putVarint(unsigned char*& o, std::uint32_t v) {
    while (v >= 0x80) {
        *o++ = static_cast<unsigned char>((v & 0x7F) | 0x80);
        v >>= 7;
    }
    *o++ = static_cast<unsigned char>(v);
}

// Each field is stored whether it is kept or not, and kept by moving on past it: in coloured
// output which fields a run has changes from run to run.
inline void putRun(unsigned char*& r, const Style& style, int length) {
    putVarint(r, std::uint32_t(length));
    const std::uint32_t a = style.attrs & attr::kStyleMask;
    *r++ = static_cast<unsigned char>((style.fg ? 1 : 0) | (style.bg ? 2 : 0) | (a ? 4 : 0));
    std::memcpy(r, &style.fg, 4);
    r += style.fg ? 4 : 0;
    std::memcpy(r, &style.bg, 4);
    r += style.bg ? 4 : 0;
    const unsigned char attrs[2] = {static_cast<unsigned char>(a & 0xFF), static_cast<unsigned char>(a >> 8)};
    std::memcpy(r, attrs, 2);
    r += a ? 2 : 0;
}

// Writes cp as UTF-8 with one four-byte store; the caller leaves four bytes of room. Without a
// branch on the length: in mixed text it changes from character to character.
[[gnu::always_inline]] inline unsigned char* putUtf8(char32_t cp, unsigned char* out) {
    if (cp >= 0x110000)
        return out;
    const auto n = unsigned(utf8Length(cp));
    // The three continuation bytes of the four-byte form in bytes 1..3, moved down so that the
    // last n - 1 of them follow the lead byte.
    const std::uint32_t tail = ((0x80 | ((cp >> 12) & 0x3F)) << 8) | ((0x80 | ((cp >> 6) & 0x3F)) << 16) |
                               ((0x80 | (cp & 0x3F)) << 24);
    constexpr std::uint32_t kLeadMarks[5] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    const std::uint32_t lead = kLeadMarks[n] | (cp >> (6 * (n - 1)));
    const std::uint32_t v = ((tail >> (8 * (4 - n))) & ~0xFFu) | lead;
    // Byte order of the value above: first byte lowest.
    const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::memcpy(out, bytes, 4);
    return out + n;
}

// Copies n bytes of text, a word or a line mostly, in copies of a fixed size that overlap where the
// length asks: no call and no loop per byte for a few bytes each time.
inline void copyBytes(unsigned char* out, const char* in, std::size_t n) {
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16)
            std::memcpy(out + i, in + i, 16);
        std::memcpy(out + n - 16, in + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, in, 4);
        std::memcpy(out + n - 4, in + n - 4, 4);
    } else if (n > 0) {
        out[0] = static_cast<unsigned char>(in[0]);
        out[n / 2] = static_cast<unsigned char>(in[n / 2]);
        out[n - 1] = static_cast<unsigned char>(in[n - 1]);
    }
}

} // namespace packing

// A screen row's compact form, kept up while text is written into the row from its first column on,
// left to right, so that a row of output scrolling into the history needs no second pass over its
// cells. Anything else done to the row invalidates it; the history then packs the cells instead.
class PackedRow {
public:
    // The row is blank again, erased with the background bg.
    void clear(std::uint32_t bg) {
        m_valid = true;
        m_fill = bg;
        m_cells = 0;
        m_lastColumn = -1;
        m_runCount = 0;
        m_runLength = 0;
        m_runBytes = 0;
        m_textBytes = 0;
    }
    void invalidate() { m_valid = false; }
    // Whether the form matches the row: its first cells() cells as appended, then cells erased
    // with the background fill() (blank cells when that is the default).
    bool valid() const { return m_valid; }
    int cells() const { return m_cells; }
    std::uint32_t fill() const { return m_fill; }
    // The column of the last character appended (-1: none).
    int lastColumn() const { return m_lastColumn; }

    // The row's next `cells` cells were written in this style with the characters of this UTF-8
    // text, the last of them lastWidth cells wide.
    void appendText(std::string_view utf8, int cells, int lastWidth, const Style& style) {
        m_lastColumn = m_cells + cells - lastWidth;
        extendRun(style, cells);
        packing::copyBytes(textRoom(utf8.size()), utf8.data(), utf8.size());
        m_textBytes += utf8.size();
    }
    // The row's next cells were written with these characters of the given widths (1 or 2),
    // `cells` in all.
    void appendCharacters(const char32_t* cps, const std::uint8_t* widths, std::size_t n, int cells,
                          const Style& style) {
        m_lastColumn = m_cells + cells - widths[n - 1];
        extendRun(style, cells);
        unsigned char* const t0 = textRoom(4 * n);
        unsigned char* t = t0;
        for (std::size_t i = 0; i < n; ++i)
            t = packing::putUtf8(cps[i], t);
        m_textBytes += std::size_t(t - t0);
    }
    // A combining mark of the last character appended.
    void appendMark(char32_t cp) {
        unsigned char* const t = textRoom(4);
        m_textBytes += std::size_t(packing::putUtf8(cp, t) - t);
    }

    // The finished runs, the one still open (length 0: none) and the text.
    const unsigned char* runs() const { return m_runs.data(); }
    std::size_t runBytes() const { return m_runBytes; }
    std::uint32_t runCount() const { return m_runCount + (m_runLength > 0 ? 1 : 0); }
    const Style& openStyle() const { return m_style; }
    int openLength() const { return m_runLength; }
    const unsigned char* text() const { return m_text.data(); }
    std::size_t textBytes() const { return m_textBytes; }

private:
    [[gnu::always_inline]] void extendRun(const Style& style, int n) {
        m_cells += n;
        if (m_runLength > 0 && style == m_style) {
            m_runLength += n;
            return;
        }
        if (m_runLength > 0)
            closeRun();
        m_style = style;
        m_runLength = n;
    }
    void closeRun() {
        if (m_runBytes + packing::kMaxRunBytes > m_runs.size()) [[unlikely]]
            m_runs.resize(2 * (m_runBytes + packing::kMaxRunBytes));
        unsigned char* r = m_runs.data() + m_runBytes;
        packing::putRun(r, m_style, m_runLength);
        m_runBytes = std::size_t(r - m_runs.data());
        ++m_runCount;
    }
    // Room for n more bytes of text, plus the slack of putUtf8's four-byte store.
    unsigned char* textRoom(std::size_t n) {
        if (m_textBytes + n + 4 > m_text.size())
            m_text.resize(2 * (m_textBytes + n + 4));
        return m_text.data() + m_textBytes;
    }

    bool m_valid = true;
    std::uint32_t m_fill = color::kDefault;
    int m_cells = 0;
    int m_lastColumn = -1;
    std::uint32_t m_runCount = 0; // finished runs
    Style m_style;                // of the open run
    int m_runLength = 0;
    std::vector<unsigned char> m_runs;
    std::size_t m_runBytes = 0;
    std::vector<unsigned char> m_text;
    std::size_t m_textBytes = 0;
};

} // namespace otterterm::terminal
