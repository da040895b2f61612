#include "core/terminal/grid.h"

#include <algorithm>
#include <cstring>

namespace otterterm::terminal {

Grid::Grid(int cols, int rows)
    : m_cols(std::max(1, cols))
    , m_rows(std::max(1, rows)) {
    m_cells.assign(std::size_t(m_cols) * std::size_t(m_rows), Cell{});
    m_wrapped.assign(std::size_t(m_rows), 0);
    m_extent.assign(std::size_t(m_rows), 0);
    m_combining.assign(std::size_t(m_rows), {});
    resetMap();
}

void Grid::resetMap() {
    m_map.assign(2 * std::size_t(m_rows), 0);
    for (int i = 0; i < m_rows; ++i)
        m_map[std::size_t(i)] = i;
    m_damaged.assign(2 * std::size_t(m_rows), 1);
    m_origin = 0;
}

void Grid::dropCombining(int y, int x0, int x1) {
    Combining& c = combining(y);
    if (c.empty())
        return;
    std::erase_if(c, [&](const auto& e) { return e.first >= x0 && e.first < x1; });
}

void Grid::erase(int y, int x0, int x1, std::uint32_t bg) {
    x0 = std::clamp(x0, 0, m_cols);
    x1 = std::clamp(x1, 0, m_cols);
    if (x0 >= x1)
        return;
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
