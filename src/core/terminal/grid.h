#pragma once

#include "core/terminal/cell.h"
#include "core/terminal/packed_row.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace otterterm::terminal {

// Combining marks of a row: column -> marks that follow the cell's own character, in column order
// (so readers walk a row's marks alongside its cells instead of searching them per cell).
using Combining = std::vector<std::pair<std::uint16_t, std::u32string>>;

// The cells of one screen. Rows are addressed through a map so that scrolling a region moves
// indexes, not cells; the map (with the damage marks) is a window into an array twice its size, so
// scrolling the whole screen slides the window instead of moving every entry. Every change marks its rows
// damaged (by screen position), so a view repaints only those; a scroll of the whole screen is counted
// instead, so the view can move what it painted.
class Grid {
public:
    Grid(int cols, int rows);

    int cols() const { return m_cols; }
    int rows() const { return m_rows; }

    // Mutable access marks the row damaged and drops its packed form.
    Cell* row(int y) {
        m_packed[slot(y)].invalidate();
        return cells(y);
    }
    const Cell* row(int y) const { return &m_cells[slot(y) * std::size_t(m_cols)]; }
    bool wrapped(int y) const { return m_wrapped[slot(y)]; }
    void setWrapped(int y, bool on) { m_wrapped[slot(y)] = on; }
    Combining& combining(int y) {
        damage(y) = 1;
        m_packed[slot(y)].invalidate();
        return m_combining[slot(y)];
    }
    // Columns of row y that may hold something other than a default blank; writers widen it.
    int extent(int y) const { return m_extent[slot(y)]; }
    void touch(int y, int x1) {
        auto& e = m_extent[slot(y)];
        if (x1 > e)
            e = std::uint16_t(x1);
    }
    const Combining& combining(int y) const { return m_combining[slot(y)]; }

    // Blanks cells [x0, x1) of row y with the given background; drops their combining marks.
    void erase(int y, int x0, int x1, std::uint32_t bg);
    void eraseRow(int y, std::uint32_t bg);
    // Moves rows [top, bottom] up (or down) by n; the rows that come in are blank.
    void scrollUp(int top, int bottom, int n, std::uint32_t bg);
    void scrollDown(int top, int bottom, int n, std::uint32_t bg);
    // Inserts or deletes n blank cells at x in row y, shifting the rest of the row.
    void insertCells(int y, int x, int n, std::uint32_t bg);
    void deleteCells(int y, int x, int n, std::uint32_t bg);
    // Before cells [x0, x1) are overwritten: blanks halves of wide characters cut by the edges.
    void fixWideEdges(int y, int x0, int x1);
    // The head of a wide character that lost its tail becomes a blank, without its combining marks.
    void blankWideHead(int y, int x);
    void dropCombining(int y, int x0, int x1);
    // A combining mark for the character in cell x of row y (or the wide one whose tail it is);
    // dropped when the cell holds none, or already holds the most one cell collects.
    void addMark(int y, int x, char32_t cp);
    // Text written over cells from x on, in a style: the characters of text (printable ASCII), or
    // characters of the given widths (1 or 2) that take `cells` cells in all (with their UTF-8
    // form where the caller has it).
    void writeAscii(int y, int x, const char* text, std::size_t n, const Style& style);
    void writeCharacters(int y, int x, const char32_t* cps, const std::uint8_t* widths, std::size_t n,
                         int cells, const Style& style, std::string_view utf8 = {});
    // Before other writes over cells [x0, x1) of row y (x0 < x1): as a text write prepares them;
    // returns the row.
    Cell* prepareWrite(int y, int x0, int x1) {
        m_packed[slot(y)].invalidate();
        return prepare(y, x0, x1);
    }
    // The row's packed form for the history, when it is still valid.
    const PackedRow& packed(int y) const { return m_packed[slot(y)]; }

    // New size: rows are kept from the top (the caller moves lines first), columns are cut or padded.
    void resize(int cols, int rows);
    void clear();

    // Damage since clearDamage: the rows changed, at their current positions, after the whole
    // screen moved up by scrolledUp() rows (what was painted at row y + n now belongs at row y).
    bool damaged(int y) const { return m_damaged[std::size_t(m_origin + y)] != 0; }
    int scrolledUp() const { return m_scrolledUp; }
    void damageAll();
    void clearDamage();

private:
    Cell* cells(int y) {
        damage(y) = 1;
        return &m_cells[slot(y) * std::size_t(m_cols)];
    }
    // Cuts wide characters at the edges of [x0, x1), drops the cells' combining marks and widens
    // the extent. The checks are inline because printing calls this for every run; the rare work
    // they guard is not.
    Cell* prepare(int y, int x0, int x1) {
        const std::size_t at = slot(y);
        damage(y) = 1;
        Cell* r = &m_cells[at * std::size_t(m_cols)];
        if ((r[x0].attrs & attr::kWideTail) || (x1 < m_cols && (r[x1].attrs & attr::kWideTail)))
            fixWideEdges(y, x0, x1);
        if (!m_combining[at].empty())
            dropCombining(y, x0, x1);
        if (x1 > m_extent[at])
            m_extent[at] = std::uint16_t(x1);
        return r;
    }
    std::size_t slot(int y) const { return std::size_t(m_map[std::size_t(m_origin + y)]); }
    std::uint8_t& damage(int y) { return m_damaged[std::size_t(m_origin + y)]; }
    void resetMap();

    int m_cols;
    int m_rows;
    std::vector<Cell> m_cells;
    std::vector<int> m_map;
    std::vector<std::uint8_t> m_wrapped;
    std::vector<std::uint16_t> m_extent;
    std::vector<Combining> m_combining;
    std::vector<PackedRow> m_packed;     // by slot
    std::vector<std::uint8_t> m_damaged; // by screen position, not by slot
    int m_origin = 0;                    // screen row y's entries in m_map and m_damaged are at m_origin + y
    int m_scrolledUp = 0;                // at most m_rows: beyond that every row is damaged anyway
};

} // namespace otterterm::terminal
