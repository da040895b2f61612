#include "core/terminal/grid.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace otterterm::terminal {
namespace {

#if defined(__SSE2__)
// A cell of the style with no character, built in a register: loading a cell just written field by
// field would wait for those stores.
__m128 styleCell(const Style& style, std::uint32_t layout) {
    return _mm_castsi128_ps(_mm_setr_epi32(0, int(style.fg), int(style.bg), int(style.attrs | layout)));
}
#endif

// Writes n cells: the characters of text (printable ASCII) in the style.
void fillAscii(Cell* out, const char* text, std::size_t n, const Style& style) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 blank = styleCell(style, 0);
    // Four characters, one per 32-bit lane, each into the style's first lane.
    auto put4 = [&](std::size_t at, __m128i chars) {
        auto* o = reinterpret_cast<__m128i*>(out + at);
        auto cell = [&](__m128i ch) { return _mm_castps_si128(_mm_move_ss(blank, _mm_castsi128_ps(ch))); };
        _mm_storeu_si128(o, cell(chars));
        _mm_storeu_si128(o + 1, cell(_mm_shuffle_epi32(chars, 1)));
        _mm_storeu_si128(o + 2, cell(_mm_shuffle_epi32(chars, 2)));
        _mm_storeu_si128(o + 3, cell(_mm_shuffle_epi32(chars, 3)));
    };
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        put4(i, _mm_unpacklo_epi16(lo, zero));
        put4(i + 4, _mm_unpackhi_epi16(lo, zero));
        put4(i + 8, _mm_unpacklo_epi16(hi, zero));
        put4(i + 12, _mm_unpackhi_epi16(hi, zero));
    }
    // Four at a time, the last four overlapping the ones before: no loop whose end depends on
    // the length of each word.
    auto four = [&](std::size_t at) {
        std::uint32_t w;
        std::memcpy(&w, text + at, 4);
        const __m128i v = _mm_cvtsi32_si128(int(w));
        put4(at, _mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
    };
    if (n >= 4) {
        for (; n - i > 4; i += 4)
            four(i);
        four(n - 4);
        return;
    }
#endif
    for (; i < n; ++i)
        out[i] = Cell{static_cast<unsigned char>(text[i]), style.fg, style.bg, style.attrs};
}

// Writes n characters of the given widths (1 or 2) from out on, in the style.
void fillCharacters(Cell* out, const char32_t* cps, const std::uint8_t* widths, std::size_t n,
                    const Style& style) {
#if defined(__SSE2__)
    const __m128 styles[2] = {styleCell(style, 0), styleCell(style, attr::kWideHead)}; // by width - 1
    const __m128i tailCell = _mm_castps_si128(styleCell(style, attr::kWideTail));
    // Every character but the last without a branch on its width, which CJK mixed with ASCII or
    // narrow symbols makes unpredictable: a tail always goes after the cell, and a narrow
    // character's is overwritten by the next one.
    for (std::size_t i = 0; i < n; ++i) {
        const __m128 ch = _mm_castsi128_ps(_mm_cvtsi32_si128(int(cps[i])));
        auto* o = reinterpret_cast<__m128i*>(out);
        const unsigned w = widths[i];
        _mm_storeu_si128(o, _mm_castps_si128(_mm_move_ss(styles[w - 1], ch)));
        if (i + 1 < n || w == 2)
            _mm_storeu_si128(o + 1, tailCell);
        out += w;
    }
#else
    for (std::size_t i = 0; i < n; ++i) {
        if (widths[i] == 2) {
            out[0] = Cell{cps[i], style.fg, style.bg, style.attrs | attr::kWideHead};
            out[1] = Cell{0, style.fg, style.bg, style.attrs | attr::kWideTail};
            out += 2;
        } else {
            *out++ = Cell{cps[i], style.fg, style.bg, style.attrs};
        }
    }
#endif
}

} // namespace

Grid::Grid(int cols, int rows)
    : m_cols(std::max(1, cols))
    , m_rows(std::max(1, rows)) {
    m_cells.assign(std::size_t(m_cols) * std::size_t(m_rows), Cell{});
    m_wrapped.assign(std::size_t(m_rows), 0);
    m_extent.assign(std::size_t(m_rows), 0);
    m_combining.assign(std::size_t(m_rows), {});
    m_packed.assign(std::size_t(m_rows), {});
    resetMap();
}

void Grid::writeAscii(int y, int x, const char* text, std::size_t n, const Style& style) {
    fillAscii(prepare(y, x, x + int(n)) + x, text, n, style);
    PackedRow& packed = m_packed[slot(y)];
    if (packed.valid() && packed.cells() == x)
        packed.appendText(std::string_view(text, n), int(n), 1, style);
    else
        packed.invalidate();
}

void Grid::writeCharacters(int y, int x, const char32_t* cps, const std::uint8_t* widths, std::size_t n,
                           int cells, const Style& style, std::string_view utf8) {
    fillCharacters(prepare(y, x, x + cells) + x, cps, widths, n, style);
    PackedRow& packed = m_packed[slot(y)];
    if (!packed.valid() || packed.cells() != x)
        packed.invalidate();
    else if (utf8.empty())
        packed.appendCharacters(cps, widths, n, cells, style);
    else
        packed.appendText(utf8, cells, widths[n - 1], style);
}

void Grid::resetMap() {
    m_map.assign(2 * std::size_t(m_rows), 0);
    for (int i = 0; i < m_rows; ++i)
        m_map[std::size_t(i)] = i;
    m_damaged.assign(2 * std::size_t(m_rows), 1);
    m_origin = 0;
}

void Grid::addMark(int y, int x, char32_t cp) {
    Cell* r = cells(y);
    if ((r[x].attrs & attr::kWideTail) && x > 0)
        --x;
    if (r[x].ch == 0)
        return;
    PackedRow& packed = m_packed[slot(y)];
    // The packed form holds marks right after their character: only the last one can get more.
    auto keepPacked = [&] {
        if (packed.valid() && packed.lastColumn() == x)
            packed.appendMark(cp);
        else
            packed.invalidate();
    };
    Combining& comb = m_combining[slot(y)];
    // Marks mostly follow the character just written, the last entry: that is looked at first.
    auto at = !comb.empty() && comb.back().first <= x
                  ? comb.end() - (comb.back().first == x ? 1 : 0)
                  : std::lower_bound(comb.begin(), comb.end(), x,
                                     [](const auto& e, int col) { return e.first < col; });
    if (at != comb.end() && at->first == x) {
        if (at->second.size() < 16) { // a bound on what one cell collects
            at->second.push_back(cp);
            keepPacked();
        }
        return;
    }
    comb.emplace(at, std::uint16_t(x), std::u32string(1, cp));
    r[x].attrs |= attr::kHasCombining;
    keepPacked();
}

void Grid::dropCombining(int y, int x0, int x1) {
    damage(y) = 1;
    Combining& c = m_combining[slot(y)];
    if (std::erase_if(c, [&](const auto& e) { return e.first >= x0 && e.first < x1; }) > 0)
        m_packed[slot(y)].invalidate();
}

void Grid::erase(int y, int x0, int x1, std::uint32_t bg) {
    x0 = std::clamp(x0, 0, m_cols);
    x1 = std::clamp(x1, 0, m_cols);
    if (x0 >= x1)
        return;
    const PackedRow& packed = m_packed[slot(y)];
    if (packed.valid() && x0 >= packed.cells() && bg == packed.fill()) {
        // Past the text of a row kept packed the cells are erased that way already.
        damage(y) = 1;
        return;
    }
    fixWideEdges(y, x0, x1);
    dropCombining(y, x0, x1);
    std::fill(row(y) + x0, row(y) + x1, Cell::erased(bg));
    if (bg != color::kDefault)
        touch(y, x1);
}

void Grid::eraseRow(int y, std::uint32_t bg) {
    auto& ext = m_extent[slot(y)];
    if (bg == color::kDefault) // a default blank cell is all zero bytes
        std::memset(static_cast<void*>(row(y)), 0, std::size_t(ext) * sizeof(Cell));
    else
        std::fill(row(y), row(y) + m_cols, Cell::erased(bg));
    ext = bg == color::kDefault ? 0 : std::uint16_t(m_cols);
    combining(y).clear();
    setWrapped(y, false);
    m_packed[slot(y)].clear(bg);
}

void Grid::scrollUp(int top, int bottom, int n, std::uint32_t bg) {
    n = std::min(n, bottom - top + 1);
    if (n <= 0)
        return;
    const auto map = m_map.begin() + m_origin;
    const auto damage = m_damaged.begin() + m_origin;
    if (top == 0 && bottom == m_rows - 1) {
        // The top rows' entries go after the bottom one and the window slides past them; when
        // there is no room left, the window moves back to the start first. Rows that were damaged
        // before move with their text; the painted rest can move too.
        if (m_origin + n > m_rows) {
            std::copy(map, map + m_rows, m_map.begin());
            std::copy(damage, damage + m_rows, m_damaged.begin());
            m_origin = 0;
        }
        std::copy_n(m_map.begin() + m_origin, n, m_map.begin() + m_origin + m_rows);
        std::copy_n(m_damaged.begin() + m_origin, n, m_damaged.begin() + m_origin + m_rows);
        m_origin += n;
        m_scrolledUp = std::min(m_scrolledUp + n, m_rows);
    } else {
        std::rotate(map + top, map + top + n, map + bottom + 1);
        std::fill(damage + top, damage + bottom + 1, 1);
    }
    for (int y = bottom - n + 1; y <= bottom; ++y)
        eraseRow(y, bg);
}

void Grid::scrollDown(int top, int bottom, int n, std::uint32_t bg) {
    n = std::min(n, bottom - top + 1);
    if (n <= 0)
        return;
    const auto map = m_map.begin() + m_origin;
    std::rotate(map + top, map + bottom + 1 - n, map + bottom + 1);
    std::fill(m_damaged.begin() + m_origin + top, m_damaged.begin() + m_origin + bottom + 1, 1);
    for (int y = top; y < top + n; ++y)
        eraseRow(y, bg);
}

void Grid::blankWideHead(int y, int x) {
    Cell& head = row(y)[x];
    head.ch = ' ';
    head.attrs &= ~(attr::kWideHead | attr::kHasCombining);
    dropCombining(y, x, x + 1);
}

void Grid::fixWideEdges(int y, int x0, int x1) {
    Cell* r = row(y);
    if (x0 > 0 && x0 < m_cols && (r[x0].attrs & attr::kWideTail))
        blankWideHead(y, x0 - 1);
    if (x1 > 0 && x1 < m_cols && (r[x1].attrs & attr::kWideTail)) {
        r[x1].ch = ' ';
        r[x1].attrs &= ~attr::kWideTail;
    }
}

void Grid::insertCells(int y, int x, int n, std::uint32_t bg) {
    if (x >= m_cols || n <= 0)
        return;
    n = std::min(n, m_cols - x);
    Cell* r = row(y);
    fixWideEdges(y, x, x);
    // A wide character pushed over the right edge loses its tail; blank its head.
    int lastKept = m_cols - n - 1;
    if (lastKept >= x && (r[lastKept].attrs & attr::kWideHead))
        blankWideHead(y, lastKept);
    dropCombining(y, m_cols - n, m_cols);
    std::move_backward(r + x, r + m_cols - n, r + m_cols);
    for (auto& e : combining(y))
        if (e.first >= x)
            e.first = std::uint16_t(e.first + n);
    std::fill(r + x, r + x + n, Cell::erased(bg));
    touch(y, std::min(m_cols, extent(y) + n));
    if (bg != color::kDefault)
        touch(y, x + n);
}

void Grid::deleteCells(int y, int x, int n, std::uint32_t bg) {
    if (x >= m_cols || n <= 0)
        return;
    n = std::min(n, m_cols - x);
    Cell* r = row(y);
    fixWideEdges(y, x, x + n);
    dropCombining(y, x, x + n);
    std::move(r + x + n, r + m_cols, r + x);
    for (auto& e : combining(y))
        if (e.first >= x + n)
            e.first = std::uint16_t(e.first - n);
    std::fill(r + m_cols - n, r + m_cols, Cell::erased(bg));
    if (bg != color::kDefault)
        touch(y, m_cols);
}

void Grid::resize(int cols, int rows) {
    cols = std::max(1, cols);
    rows = std::max(1, rows);
    std::vector<Cell> cells(std::size_t(cols) * std::size_t(rows));
    std::vector<std::uint8_t> wraps(std::size_t(rows), 0);
    std::vector<std::uint16_t> extents(std::size_t(rows), 0);
    std::vector<Combining> comb(static_cast<std::size_t>(rows));
    int keep = std::min(rows, m_rows);
    int w = std::min(cols, m_cols);
    for (int y = 0; y < keep; ++y) {
        Cell* dst = &cells[std::size_t(y) * std::size_t(cols)];
        std::copy(row(y), row(y) + w, dst);
        int cut = w;
        if (w < m_cols && (dst[w - 1].attrs & attr::kWideHead)) {
            dst[w - 1].ch = ' ';
            dst[w - 1].attrs &= ~(attr::kWideHead | attr::kHasCombining);
            cut = w - 1;
        }
        wraps[std::size_t(y)] = wrapped(y);
        extents[std::size_t(y)] = std::uint16_t(std::min(extent(y), cols));
        for (auto& e : combining(y))
            if (e.first < cut)
                comb[std::size_t(y)].push_back(std::move(e));
    }
    m_cols = cols;
    m_rows = rows;
    m_cells = std::move(cells);
    m_wrapped = std::move(wraps);
    m_extent = std::move(extents);
    m_combining = std::move(comb);
    m_packed.assign(std::size_t(rows), {});
    for (PackedRow& p : m_packed)
        p.invalidate();
    resetMap();
    m_scrolledUp = 0;
}

void Grid::clear() {
    for (int y = 0; y < m_rows; ++y)
        eraseRow(y, color::kDefault);
}

void Grid::damageAll() {
    std::fill(m_damaged.begin(), m_damaged.end(), 1);
}

void Grid::clearDamage() {
    std::fill(m_damaged.begin(), m_damaged.end(), 0);
    m_scrolledUp = 0;
}

} // namespace otterterm::terminal
