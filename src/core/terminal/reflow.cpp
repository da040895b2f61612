#include "core/terminal/reflow.h"

#include <algorithm>

namespace otterterm::terminal {

void reflow(Grid& screen, History& history, int cols, int rows, int& cx, int& cy) {
    struct Line {
        std::vector<Cell> cells;
        std::vector<std::pair<int, std::u32string>> combining; // by offset in the line, in order
        int cursor = -1;                                       // offset of the cursor in this line
    };
    std::vector<Line> lines;
    const int oldCols = screen.cols();
    const int historyRows = history.size();
    const int total = historyRows + screen.rows();
    RowView row;
    bool continues = false;
    for (int i = 0; i < total; ++i) {
        if (i < historyRows) {
            history.read(i, oldCols, row);
        } else {
            const int y = i - historyRows;
            row.cells.assign(screen.row(y), screen.row(y) + oldCols);
            row.combining = screen.combining(y);
            row.wrapped = screen.wrapped(y);
        }
        if (!continues)
            lines.emplace_back();
        Line& line = lines.back();
        int n = oldCols;
        // A wrapped row may end in a blank left by a wide character that did not fit.
        while (n > 0 && row.cells[std::size_t(n - 1)].isBlank())
            --n;
        const int base = int(line.cells.size());
        if (i == historyRows + cy)
            line.cursor = base + std::min(cx, oldCols - 1);
        line.cells.insert(line.cells.end(), row.cells.begin(), row.cells.begin() + n);
        for (auto& [col, marks] : row.combining)
            if (col < n)
                line.combining.emplace_back(base + col, std::move(marks));
        continues = row.wrapped;
    }

    // Re-wrap every line; remember where the cursor lands.
    struct NewRow {
        std::size_t line;
        int start, length;
        bool wrapped;
    };
    std::vector<NewRow> out;
    int cursorRow = 0, cursorCol = 0;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        Line& line = lines[li];
        int len = int(line.cells.size());
        // Spaces at the end of a line go too; a coloured background stays, as it shows.
        while (len > 0 && line.cells[std::size_t(len - 1)].holdsNoText() &&
               line.cells[std::size_t(len - 1)].bg == color::kDefault)
            --len;
        const std::size_t first = out.size();
        int pos = 0;
        do {
            int n = std::min(cols, len - pos);
            if (n == cols && n > 1 && (line.cells[std::size_t(pos + n - 1)].attrs & attr::kWideHead))
                --n; // keep both halves of a wide character on one row
            if (n == 1 && cols == 1 && (line.cells[std::size_t(pos)].attrs & attr::kWideHead))
                line.cells[std::size_t(pos)].attrs &= ~attr::kWideHead; // cannot fit anywhere: shown narrow
            if (n <= 0)
                n = std::min(1, len - pos);
            out.push_back({li, pos, n, false});
            pos += n;
            if (pos < len && (line.cells[std::size_t(pos)].attrs & attr::kWideTail) && cols == 1)
                ++pos;
        } while (pos < len);
        for (std::size_t r = first; r + 1 < out.size(); ++r)
            out[r].wrapped = true;
        if (line.cursor >= 0) {
            std::size_t r = first;
            while (r + 1 < out.size() && line.cursor >= out[r + 1].start)
                ++r;
            cursorRow = int(r);
            cursorCol = std::min(line.cursor - out[r].start, cols - 1);
        }
    }
    // Blank rows below the cursor are not worth keeping.
    while (int(out.size()) > cursorRow + 1 && out.back().length == 0)
        out.pop_back();

    const int top = std::max(0, int(out.size()) - rows);
    history.clear();
    screen.resize(cols, rows);
    screen.clear();
    // Rows are filled in order, so one position per line walks its marks once in all.
    std::size_t markLine = lines.size();
    std::size_t nextMark = 0;
    auto fill = [&](const NewRow& nr, Cell* dst, Combining& comb) {
        const Line& line = lines[nr.line];
        std::copy(line.cells.begin() + nr.start, line.cells.begin() + nr.start + nr.length, dst);
        if (nr.length > 0 && (dst[0].attrs & attr::kWideTail))
            dst[0] = Cell{};
        comb.clear();
        if (nr.line != markLine) {
            markLine = nr.line;
            nextMark = 0;
        }
        const auto& marks = line.combining;
        while (nextMark < marks.size() && marks[nextMark].first < nr.start)
            ++nextMark;
        for (; nextMark < marks.size() && marks[nextMark].first < nr.start + nr.length; ++nextMark)
            comb.emplace_back(std::uint16_t(marks[nextMark].first - nr.start), marks[nextMark].second);
    };
    std::vector<Cell> scratch(static_cast<std::size_t>(cols));
    Combining comb;
    for (int r = std::max(0, top - history.capacity()); r < top; ++r) {
        std::fill(scratch.begin(), scratch.end(), Cell{});
        fill(out[std::size_t(r)], scratch.data(), comb);
        history.push(scratch.data(), cols, out[std::size_t(r)].wrapped, comb);
    }
    for (int r = top; r < int(out.size()); ++r) {
        const int y = r - top;
        fill(out[std::size_t(r)], screen.row(y), screen.combining(y));
        screen.setWrapped(y, out[std::size_t(r)].wrapped);
        screen.touch(y, cols);
    }
    cy = std::clamp(cursorRow - top, 0, rows - 1);
    cx = std::clamp(cursorCol, 0, cols - 1);
}

} // namespace otterterm::terminal
