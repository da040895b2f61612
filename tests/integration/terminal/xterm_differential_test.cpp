// The engine against xterm, the reference terminal, on seeded random streams of common controls:
// each stream goes into a fresh xterm of a random size under a private Xvfb and into our engine,
// and the final screens (text, the attributes and colours of the characters, and the cursor)
// must match. A failing stream is shrunk to the few
// operations that still make the screens differ, so the report is readable. Where xterm is
// plainly wrong, the stream generator stays away from the case and says why (vt_ops.cpp).
// Usage: terminal_xterm_differential_test FEEDER [--seeds 1-300,512] [--jobs N] [gtest options]
#include "core/terminal/terminal.h"
#include "core/terminal/utf8.h"
#include "vt_ops.h"
#include "xterm_oracle.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace ot = otterterm::terminal;
using namespace otterterm::test;

namespace {

// Command-line settings, filled in by main before RUN_ALL_TESTS and only read after that,
// including by the worker threads; seeds is parsed from seedText, so the default "1-100" gives
// seeds 1 to 100.
struct Options {
    std::string feeder;
    std::vector<std::uint64_t> seeds;
    std::string seedText = "1-100";
    int jobs = 3;
};
Options g_options;

// Most xterm runs a shrink may spend on one failing stream.
constexpr int kShrinkBudget = 300;

// Spells an engine colour the way CellLook does. An indexed colour becomes its low byte in decimal
// (index 203 gives "203"), a direct colour becomes "#rrggbb" from its low 24 bits, and any other
// colour becomes "", the default.
std::string colourName(std::uint32_t colour) {
    if (ot::color::isIndexed(colour))
        return std::to_string(colour & 0xFF);
    if (ot::color::isRgb(colour)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%06x", colour & 0xFFFFFF);
        return hex;
    }
    return {};
}

// Turns the engine's attribute bits into the same CellLook that is parsed from xterm's print-out,
// so both sides compare field by field; the underline field is read through its mask and shift.
CellLook lookOf(const ot::Cell& cell) {
    CellLook look;
    look.bold = cell.attrs & ot::attr::kBold;
    look.faint = cell.attrs & ot::attr::kFaint;
    look.italic = cell.attrs & ot::attr::kItalic;
    look.underline = int((cell.attrs & ot::attr::kUnderlineMask) >> ot::attr::kUnderlineShift);
    look.blink = cell.attrs & ot::attr::kBlink;
    look.inverse = cell.attrs & ot::attr::kInverse;
    look.strike = cell.attrs & ot::attr::kStrike;
    look.fg = colourName(cell.fg);
    look.bg = colourName(cell.bg);
    return look;
}

// Builds row y's looks string the way parsePrintedRow builds xterm's. It skips the right halves of
// wide characters and cells without text, adds each character with its look, then appends the
// combining marks stored for that column.
std::string engineLooks(const ot::Terminal& term, int y) {
    ot::RowView row;
    term.readLine(y, row);
    RowLooks looks;
    for (int x = 0; x < int(row.cells.size()); ++x) {
        const ot::Cell& cell = row.cells[std::size_t(x)];
        if ((cell.attrs & ot::attr::kWideTail) || cell.holdsNoText())
            continue;
        std::string character;
        ot::appendUtf8(character, cell.ch);
        looks.add(character, lookOf(cell));
        // A combining entry only belongs to cell x when its column is x; the break leaves an entry
        // whose column differs.
        for (const auto& [column, marks] : row.combining) {
            for (char32_t mark : marks) {
                if (column != x)
                    break;
                std::string text;
                ot::appendUtf8(text, mark);
                looks.addMark(text);
            }
        }
    }
    return looks.text();
}

// Feeds the whole stream into a fresh Terminal, then sends a position query, as the feeder does
// inside xterm. Clearing the reply first leaves only the position report, so "\x1b[5;12R" gives
// the cursor "5;12".
ScreenShot engineScreen(int cols, int rows, const std::string& bytes) {
    ot::Terminal term(cols, rows);
    std::string reply;
    term.onReply = [&](std::string_view s) { reply += s; };
    term.write(bytes);
    reply.clear();
    term.write("\x1b[6n");
    ScreenShot shot;
    for (int y = 0; y < rows; ++y) {
        shot.rows.push_back(term.lineText(y));
        shot.looks.push_back(engineLooks(term, y));
    }
    shot.cursor = reply.substr(2, reply.size() - 3); // between "ESC[" and "R"
    return shot;
}

// Rows that are identical and empty are left out. A differing row is printed twice, first xterm's
// and then ours. Looks are printed only for rows whose looks differ.
std::string showScreens(const ScreenShot& xterm, const ScreenShot& ours) {
    std::ostringstream out;
    out << "cursor (row;col): xterm " << xterm.cursor << ", ours " << ours.cursor << "\n";
    out << "rows (* differs): xterm, then ours\n";
    for (std::size_t y = 0; y < xterm.rows.size(); ++y) {
        const bool same = xterm.rows[y] == ours.rows[y];
        if (same && xterm.rows[y].empty())
            continue;
        out << (same ? "   " : " * ") << y << "\t|" << xterm.rows[y] << "|\n";
        if (!same)
            out << "   " << y << "\t|" << ours.rows[y] << "|\n";
    }
    for (std::size_t y = 0; y < xterm.looks.size(); ++y) {
        if (xterm.looks[y] != ours.looks[y])
            out << "looks of row " << y << ": xterm " << xterm.looks[y] << "\n                ours  "
                << ours.looks[y] << "\n";
    }
    return out.str();
}

// Code points of a text operation, so shrinking never cuts a character in two.
std::vector<std::string> splitCodePoints(const std::string& text) {
    // Starts a new piece at every byte that is not a UTF-8 continuation byte (10xxxxxx). "aé" (61
    // C3 A9) gives "a" and "\xC3\xA9".
    std::vector<std::string> out;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 || out.empty())
            out.emplace_back();
        out.back() += c;
    }
    return out;
}

// Holds the shrink budget as per-instance state, so each worker thread makes its own Differential
// and only shares the oracle.
class Differential {
public:
    explicit Differential(const XtermOracle& xterm)
        : m_xterm(xterm) {}

    // Empty when xterm and the engine agree on the case; otherwise what differs, shrunk.
    std::string check(const VtCase& c) {
        // A matching case costs one xterm run and one engine run; only a differing case goes on to
        // shrink.
        if (!differs(c, c.ops))
            return {};
        std::vector<std::string> ops = shrink(c);
        // Both sides run again on the shrunk operations. Shrink only accepts a change that still
        // differs, so these screens show a difference.
        const ScreenShot xterm = m_xterm.run(c.cols, c.rows, joinOps(ops));
        const ScreenShot ours = engineScreen(c.cols, c.rows, joinOps(ops));
        std::ostringstream out;
        out << "seed " << c.seed << " (" << c.cols << "x" << c.rows << "): " << c.ops.size()
            << " operations, shrunk to " << ops.size() << ":\n"
            << describeOps(ops) << showScreens(xterm, ours);
        return out.str();
    }

private:
    bool differs(const VtCase& c, const std::vector<std::string>& ops) {
        const std::string bytes = joinOps(ops);
        return !(m_xterm.run(c.cols, c.rows, bytes) == engineScreen(c.cols, c.rows, bytes));
    }

    // Each call costs one xterm run. Once the budget is spent, every candidate counts as matching,
    // so shrink keeps what it already has.
    bool stillDiffers(const VtCase& c, const std::vector<std::string>& ops) {
        if (m_budget <= 0)
            return false;
        --m_budget;
        return differs(c, ops);
    }

    // Drops ever smaller blocks of operations while the screens still differ, then shortens
    // the text operations that are left.
    std::vector<std::string> shrink(const VtCase& c) {
        m_budget = kShrinkBudget;
        std::vector<std::string> ops = c.ops;
        // Block sizes start at half the operations, and at least 1. A size is halved only after a
        // whole pass drops nothing, so a pass that drops something is repeated at the same size.
        // With 40 operations the sizes are 20, 10, 5, 2, 1, and the loop ends after a size-1 pass
        // drops nothing.
        for (std::size_t block = std::max<std::size_t>(1, ops.size() / 2); block > 0;) {
            bool dropped = false;
            for (std::size_t at = 0; at < ops.size();) {
                std::vector<std::string> fewer = ops;
                // Erases [at, at+block), cut off at the end. After a drop, at stays put, because
                // the next operations have moved into that place.
                fewer.erase(fewer.begin() + long(at), fewer.begin() + long(std::min(ops.size(), at + block)));
                // An empty list is never tried.
                if (!fewer.empty() && stillDiffers(c, fewer)) {
                    ops = std::move(fewer);
                    dropped = true;
                } else {
                    at += block;
                }
            }
            if (!dropped)
                block /= 2;
        }
        for (std::string& op : ops) {
            // Operations with a control byte (escape sequences, BS) stay whole. UTF-8 bytes are
            // 0x80 or above, so non-ASCII text still counts as plain.
            if (std::any_of(op.begin(), op.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
                continue; // not plain text
            // Tries the first half of the code points, then the second, keeps the first half that
            // still differs and repeats. It stops when neither half differs or one code point is
            // left. "abcd" tries "ab", then "cd".
            for (std::vector<std::string> chars = splitCodePoints(op); chars.size() > 1;) {
                const std::size_t half = chars.size() / 2;
                bool shorter = false;
                for (const auto& part : {std::vector<std::string>(chars.begin(), chars.begin() + long(half)),
                                         std::vector<std::string>(chars.begin() + long(half), chars.end())}) {
                    // op is a reference into ops, so assigning it changes the candidate that
                    // stillDiffers runs; saved puts it back when the half does not differ.
                    const std::string saved = op;
                    op = joinOps(part);
                    if (stillDiffers(c, ops)) {
                        chars = part;
                        shorter = true;
                        break;
                    }
                    op = saved;
                }
                if (!shorter)
                    break;
            }
        }
        return ops;
    }

    const XtermOracle& m_xterm;
    int m_budget = 0;
};

// All workers share one Xvfb server, one oracle and one temporary directory. Reports are stored by
// seed position, so failures are listed in seed order whatever the thread timing. An exception
// becomes that seed's report instead of ending its worker.
TEST(XtermDifferential, RandomStreamsMatchXterm) {
    ASSERT_FALSE(g_options.feeder.empty()) << "usage: FEEDER [--seeds 1-300,512] [--jobs N]";
    ASSERT_FALSE(g_options.seeds.empty()) << "no seeds in " << g_options.seedText;
    XvfbDisplay display;
    std::string work = (std::filesystem::temp_directory_path() / "ot-xterm-XXXXXX").string();
    ASSERT_NE(mkdtemp(work.data()), nullptr);
    const XtermOracle xterm(g_options.feeder, display.name(), work);

    const std::size_t count = g_options.seeds.size();
    std::vector<std::string> reports(count);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int j = 0; j < g_options.jobs; ++j) {
        workers.emplace_back([&] {
            Differential differential(xterm);
            // The atomic post-increment hands each index to exactly one worker.
            for (std::size_t i; (i = next++) < count;) {
                try {
                    reports[i] = differential.check(randomVtCase(g_options.seeds[i]));
                } catch (const std::exception& e) {
                    reports[i] = "seed " + std::to_string(g_options.seeds[i]) + ": " + e.what();
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    // The directory is removed only after every worker has joined, because running oracles write
    // into it.
    std::filesystem::remove_all(work);

    std::size_t matched = 0;
    for (const std::string& report : reports) {
        if (report.empty())
            ++matched;
        else
            ADD_FAILURE() << report;
    }
    std::printf("%zu of %zu streams match xterm (seeds %s)\n", matched, count, g_options.seedText.c_str());
}

// "1-300,512" -> 1, 2, ..., 300, 512.
std::vector<std::uint64_t> parseSeeds(const std::string& text) {
    // Each comma-separated part is one number or a "first-last" range; strtoull stops at the dash
    // when reading first. A range whose first is larger than its last adds nothing.
    std::vector<std::uint64_t> seeds;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        const std::size_t dash = part.find('-');
        const std::uint64_t first = std::strtoull(part.c_str(), nullptr, 10);
        const std::uint64_t last =
            dash == std::string::npos ? first : std::strtoull(part.c_str() + dash + 1, nullptr, 10);
        for (std::uint64_t s = first; s <= last; ++s)
            seeds.push_back(s);
    }
    return seeds;
}

} // namespace

// InitGoogleTest removes its own flags first. Every other argument that is not --seeds or --jobs
// with a value is taken as the feeder, and the last one wins.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seeds" && i + 1 < argc)
            g_options.seedText = argv[++i];
        else if (a == "--jobs" && i + 1 < argc)
            g_options.jobs = std::max(1, std::atoi(argv[++i]));
        else
            g_options.feeder = a;
    }
    // The seeds are parsed after the loop so that --seeds applies; an empty result is caught by
    // the test's assertion.
    g_options.seeds = parseSeeds(g_options.seedText);
    return RUN_ALL_TESTS();
}
