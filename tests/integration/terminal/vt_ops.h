#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace otterterm::test {

// A byte stream of common terminal controls, one operation per element, for an xterm of the
// given size. Kept as operations so a failing stream can be shrunk to the few that matter.
struct VtCase {
    std::uint64_t seed = 0;
    int cols = 80;
    int rows = 24;
    std::vector<std::string> ops;
};

// The same seed always gives the same case: sizes of 10-100 columns by 4-30 rows and a few dozen
// operations among text, wide characters, combining marks, cursor moves, erases, insert/delete,
// scroll regions, tabs, autowrap, insert, origin and new-line modes, save/restore, the alternate
// screens, REP, line drawing and shifts, and SGR attributes and colours.
VtCase randomVtCase(std::uint64_t seed);

std::string joinOps(const std::vector<std::string>& ops);
// One operation per line, controls spelled out ("ESC[3;4H", "BS", "\"abc\"").
std::string describeOps(const std::vector<std::string>& ops);

} // namespace otterterm::test
