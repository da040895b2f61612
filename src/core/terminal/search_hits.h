#pragma once

#include "core/terminal/output_search.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace otterterm::terminal {

class Terminal;

// A hit's cells on one terminal line, col1 exclusive.
struct HitSpan {
    int line = 0;
    int col0 = 0;
    int col1 = 0;
    bool current = false;
    bool operator==(const HitSpan&) const = default;
};

// The hits of one search of a terminal's active buffer. They stay on the text they were found in
// while output scrolls it up; they describe the buffer as it was when searched.
class SearchHits {
public:
    SearchHits() = default;
    SearchHits(const Terminal& terminal, std::string_view query, bool matchCase);

    const std::vector<OutputMatch>& matches() const { return m_matches; }
    // The number of text lines of the searched buffer.
    int textLines() const { return int(m_lineStarts.size()); }
    // The terminal lines [first, last] the text line of match i covers now; none when the terminal
    // shows the other buffer.
    std::optional<std::pair<int, int>> linesOf(const Terminal& terminal, std::size_t i) const;
    // The cells of every hit on terminal lines first..last; match `current` is marked.
    std::vector<HitSpan> spansIn(const Terminal& terminal, int first, int last, std::size_t current) const;

private:
    // Terminal lines counted from the first line the terminal ever had, so they stay put as output
    // scrolls the screen.
    std::int64_t absolute(const Terminal& terminal, int line) const;

    std::vector<OutputMatch> m_matches;
    std::vector<std::int64_t> m_lineStarts; // each text line's first row
    std::int64_t m_end = 0;                 // one past the last row searched
    bool m_alternate = false;
};

} // namespace otterterm::terminal
