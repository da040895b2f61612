/*
 * Finds every match of a query in the terminal's active buffer and maps each one back to the
 * screen cells it covers, even after output has scrolled. The constructor records each text line's
 * first row as an absolute row number, so the matches can later be turned into current terminal
 * lines by subtracting the current origin. linesOf and spansIn both answer nothing once the
 * terminal shows the other buffer.
 */
#include "core/terminal/search_hits.h"

#include "core/terminal/terminal.h"

#include <algorithm>

namespace otterterm::terminal {

SearchHits::SearchHits(const Terminal& terminal, std::string_view query, bool matchCase)
    : m_alternate(terminal.alternateScreen()) {
    std::vector<int> starts;
    const std::string text = terminal.bufferText(&starts);
    m_matches = searchOutput(text, query, matchCase);
    m_lineStarts.reserve(starts.size());
    for (int line : starts)
        m_lineStarts.push_back(absolute(terminal, line));
    m_end = absolute(terminal, terminal.rows());
}

std::int64_t SearchHits::absolute(const Terminal& terminal, int line) const {
    return std::int64_t(terminal.linesScrolled()) + line;
}

std::optional<std::pair<int, int>> SearchHits::linesOf(const Terminal& terminal, std::size_t i) const {
    if (i >= m_matches.size() || terminal.alternateScreen() != m_alternate)
        return std::nullopt;
    const auto k = std::size_t(m_matches[i].line);
    const std::int64_t first = m_lineStarts[k];
    // The next text line's start, or m_end for the last line, is exclusive, so the range ends one
    // row before it.
    const std::int64_t end = k + 1 < m_lineStarts.size() ? m_lineStarts[k + 1] : m_end;
    const std::int64_t origin = absolute(terminal, 0);
    return std::pair{int(first - origin), int(end - 1 - origin)};
}

std::vector<HitSpan> SearchHits::spansIn(const Terminal& terminal, int first, int last,
                                         std::size_t current) const {
    std::vector<HitSpan> spans;
    if (m_matches.empty() || terminal.alternateScreen() != m_alternate)
        return spans;
    const std::int64_t origin = absolute(terminal, 0);
    // The text line holding the first row asked for, then every line that starts up to the last.
    auto k = std::size_t(std::max<std::ptrdiff_t>(
        0, std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), origin + first) - m_lineStarts.begin() -
               1));
    // Lines at or past m_end did not exist when searched, so they are never scanned.
    for (; k < m_lineStarts.size() && m_lineStarts[k] <= origin + last && m_lineStarts[k] < m_end; ++k) {
        // This equal_range relies on m_matches being sorted by line.
        const auto [from, to] =
            std::equal_range(m_matches.begin(), m_matches.end(), OutputMatch{int(k), 0, 0},
                             [](const OutputMatch& a, const OutputMatch& b) { return a.line < b.line; });
        if (from == to)
            continue;
        const std::vector<Terminal::TextCell> cells = terminal.textCells(int(m_lineStarts[k] - origin));
        for (auto m = from; m != to; ++m) {
            const bool isCurrent = std::size_t(m - m_matches.begin()) == current;
            // The cell holding the hit's first byte, then every cell that starts inside the hit.
            auto c = std::upper_bound(
                cells.begin(), cells.end(), std::size_t(m->start),
                [](std::size_t byte, const Terminal::TextCell& cell) { return byte < cell.byte; });
            // Stepping back one cell catches a hit whose first byte lies inside a cell rather than
            // at its start.
            if (c != cells.begin())
                --c;
            for (; c != cells.end() && c->byte < std::size_t(m->start + m->length); ++c) {
                if (c->line < first || c->line > last)
                    continue;
                // A cell right after the last span on the same row with the same current flag
                // widens that span instead of adding one.
                if (!spans.empty() && spans.back().line == c->line && spans.back().col1 == c->col &&
                    spans.back().current == isCurrent)
                    spans.back().col1 = c->col + c->width;
                else
                    spans.push_back({c->line, c->col, c->col + c->width, isCurrent});
            }
        }
    }
    return spans;
}

} // namespace otterterm::terminal
