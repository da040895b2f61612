// The scroll-back on its own: rows pushed in, rows read back.
#include "core/terminal/history.h"
#include "core/terminal/terminal.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace ot = otterterm::terminal;

namespace {

constexpr std::uint32_t kRed = ot::color::indexed(1);
constexpr std::uint32_t kBlue = ot::color::indexed(4);

ot::Cell cell(char32_t ch, std::uint32_t fg = 0, std::uint32_t bg = 0, std::uint32_t attrs = 0) {
    return ot::Cell{ch, fg, bg, attrs};
}

struct HistoryCase {
    const char* name;
    std::vector<ot::Cell> pushed;
    ot::Combining combining;
    bool wrapped;
    int readCols;
    std::vector<ot::Cell> read; // the rest of the row reads as never-written cells
    ot::Combining readCombining;
};

class HistoryTable : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(HistoryTable, PushThenRead) {
    const HistoryCase& c = GetParam();
    ot::History h(4);
    h.push(c.pushed.data(), int(c.pushed.size()), c.wrapped, c.combining);
    ot::RowView row;
    h.read(0, c.readCols, row);
    std::vector<ot::Cell> expected = c.read;
    expected.resize(std::size_t(c.readCols));
    EXPECT_EQ(row.cells, expected);
    EXPECT_EQ(row.combining, c.readCombining);
    EXPECT_EQ(row.wrapped, c.wrapped);
}

const std::uint32_t kHead = ot::attr::kWideHead;
const std::uint32_t kTail = ot::attr::kWideTail;
const std::uint32_t kMarks = ot::attr::kHasCombining;
const std::uint32_t kBold = ot::attr::kBold;

INSTANTIATE_TEST_SUITE_P(
    Rows, HistoryTable,
    ::testing::Values(
        HistoryCase{"plain_text", {cell('h'), cell('i')}, {}, false, 4, {cell('h'), cell('i')}, {}},
        HistoryCase{"wrap_flag", {cell('a')}, {}, true, 2, {cell('a')}, {}},
        HistoryCase{"styles_in_runs",
                    {cell('a', kRed), cell('b', kRed, kBlue), cell('c', 0, 0, kBold), cell('d')},
                    {},
                    false,
                    4,
                    {cell('a', kRed), cell('b', kRed, kBlue), cell('c', 0, 0, kBold), cell('d')},
                    {}},
        HistoryCase{"blank_tail_dropped_coloured_blank_kept",
                    {cell('a'), cell(0), cell(0, 0, kBlue), cell(0), cell(0)},
                    {},
                    false,
                    5,
                    {cell('a'), cell(0), cell(0, 0, kBlue)},
                    {}},
        HistoryCase{"wide_character",
                    {cell(U'中', 0, 0, kHead), cell(0, 0, 0, kTail), cell('x')},
                    {},
                    false,
                    3,
                    {cell(U'中', 0, 0, kHead), cell(0, 0, 0, kTail), cell('x')},
                    {}},
        HistoryCase{"wide_character_at_the_end",
                    {cell('x'), cell(U'中', 0, 0, kHead), cell(0, 0, 0, kTail)},
                    {},
                    false,
                    3,
                    {cell('x'), cell(U'中', 0, 0, kHead), cell(0, 0, 0, kTail)},
                    {}},
        HistoryCase{"combining_marks",
                    {cell('e', 0, 0, kMarks), cell('x'), cell('a', 0, 0, kMarks)},
                    {{0, U"\u0300\u0302"}, {2, U"\u0301"}},
                    false,
                    3,
                    {cell('e', 0, 0, kMarks), cell('x'), cell('a', 0, 0, kMarks)},
                    {{0, U"\u0300\u0302"}, {2, U"\u0301"}}},
        HistoryCase{"read_narrower_cuts",
                    {cell('a'), cell('b'), cell('c')},
                    {},
                    false,
                    2,
                    {cell('a'), cell('b')},
                    {}},
        HistoryCase{"read_wider_pads", {cell('a')}, {}, false, 6, {cell('a')}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(History, KeepsTheNewestRowsAndPopsFromTheEnd) {
    ot::History h(3);
    for (char ch : std::string("abcde")) {
        const ot::Cell c = cell(char32_t(ch));
        h.push(&c, 1, false, {});
    }
    ASSERT_EQ(h.size(), 3);
    ot::RowView row;
    std::string order;
    for (int i = 0; i < h.size(); ++i) {
        h.read(i, 1, row);
        order += char(row.cells[0].ch);
    }
    EXPECT_EQ(order, "cde");
    ASSERT_TRUE(h.popNewest(1, row));
    EXPECT_EQ(row.cells[0].ch, U'e');
    EXPECT_EQ(h.size(), 2);
    h.read(5, 2, row); // outside: a blank row
    EXPECT_EQ(row.cells, std::vector<ot::Cell>(2));
    h.clear();
    EXPECT_EQ(h.size(), 0);
    EXPECT_FALSE(h.popNewest(1, row));
}

// Rows of a few hundred bytes fill many storage blocks: old blocks go and are reused as the ring
// turns, and popping runs back across block boundaries; every row must still read as pushed.
TEST(History, RowsSurviveManyBlocksEvictionAndPops) {
    constexpr int kCols = 300;
    auto rowFor = [](int id) {
        std::vector<ot::Cell> cells(kCols);
        for (int x = 0; x < kCols; ++x)
            cells[std::size_t(x)] =
                cell(x % 11 == 5 ? U'é' : char32_t('a' + (id + x) % 26), x % 7 == 0 ? kRed : 0);
        // The row's number in its first three characters.
        for (int x = 0, n = id; x < 3; ++x, n /= 26)
            cells[std::size_t(x)].ch = char32_t('A' + n % 26);
        return cells;
    };
    ot::History h(500);
    std::vector<int> expected; // ids of the rows held, oldest first
    auto push = [&](int id) {
        const auto cells = rowFor(id);
        h.push(cells.data(), kCols, false, {});
        expected.push_back(id);
        if (int(expected.size()) > h.capacity())
            expected.erase(expected.begin());
    };
    for (int id = 0; id < 1500; ++id)
        push(id);
    ot::RowView row;
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(h.popNewest(kCols, row));
        EXPECT_EQ(row.cells, rowFor(expected.back()));
        expected.pop_back();
    }
    for (int id = 1500; id < 1600; ++id)
        push(id);
    ASSERT_EQ(h.size(), int(expected.size()));
    for (int i = 0; i < h.size(); ++i) {
        h.read(i, kCols, row);
        ASSERT_EQ(row.cells, rowFor(expected[std::size_t(i)])) << "row " << i;
    }
}

// Rows are kept packed while output writes them from left to right, and packed from their cells
// otherwise: either way a row must come back from the history as it was on the screen when it
// scrolled off. Random streams of text, styles, wide characters, marks, erasing, editing and
// cursor moves; each piece is short, so a scroll it causes takes rows it has not written.
TEST(History, ScrolledRowsReadBackAsTheyWereOnTheScreen) {
    const std::vector<std::string> pieces = {
        "ab",
        "word ",
        "x",
        " ",
        "\u00e9t\u00e9",
        "\u4e2d\u6587",
        "\U0001F9A6",
        "\u304b\u3099",
        "\u4e2d\u0085\u6587",
        "e\u0301",
        "\u0301",
        "\u0300\u0302",
        "\r",
        "\n",
        "\r\n",
        "\t",
        "\b",
        "\x1b[m",
        "\x1b[1;31m",
        "\x1b[44m",
        "\x1b[38;5;200;48;2;1;2;3m",
        "\x1b[4:3m",
        "\x1b[K",
        "\x1b[1K",
        "\x1b[2K",
        "\x1b[3X",
        "\x1b[2C",
        "\x1b[3G",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[2@",
        "\x1b[2P",
        "\x1b[3b",
        "\x1b[S",
        "\x1b[A",
        "\x1b(0qx\x1b(B",
        "\x1b[?7l",
        "\x1b[?7h",
    };
    constexpr int kCols = 9;
    constexpr int kRows = 4;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        ot::Terminal t(kCols, kRows, 100000);
        std::vector<ot::RowView> expected;
        std::vector<ot::RowView> before(kRows);
        std::string stream;
        for (int i = 0; i < 1500; ++i) {
            const std::string& piece = pieces[rng() % pieces.size()];
            for (int y = 0; y < kRows; ++y)
                t.readLine(y, before[std::size_t(y)]);
            const std::uint64_t scrolled = t.linesScrolled();
            t.write(piece);
            stream += piece;
            for (std::uint64_t k = 0; k < t.linesScrolled() - scrolled; ++k)
                expected.push_back(before[std::size_t(k)]);
        }
        ASSERT_EQ(t.historySize(), int(expected.size()));
        ot::RowView row;
        for (int i = 0; i < t.historySize(); ++i) {
            t.readLine(i - t.historySize(), row);
            const ot::RowView& want = expected[std::size_t(i)];
            ASSERT_EQ(row.cells, want.cells) << "seed " << seed << ", row " << i;
            ASSERT_EQ(row.combining, want.combining) << "seed " << seed << ", row " << i;
            ASSERT_EQ(row.wrapped, want.wrapped) << "seed " << seed << ", row " << i;
        }
    }
}

// A flood of long coloured lines, as output scrolls them off: rows kept packed fill many storage
// blocks and the oldest go; every row kept must read back with its text and colours.
TEST(History, FloodOfPackedRowsReadsBack) {
    constexpr int kCols = 200;
    constexpr int kLines = 3000;
    constexpr int kKept = 2000;
    auto textOf = [](int line) {
        std::string s = "line " + std::to_string(line) + ":";
        while (int(s.size()) < 60 + line % 130)
            s += char('a' + (line + int(s.size())) % 26);
        return s;
    };
    ot::Terminal t(kCols, 5, kKept);
    for (int line = 0; line < kLines; ++line)
        t.write("\x1b[3" + std::to_string(line % 8) + "m" + textOf(line) + "\x1b[m\r\n");
    ASSERT_EQ(t.historySize(), kKept);
    ot::RowView row;
    for (int i = 0; i < kKept; ++i) {
        const int line = kLines - 4 - kKept + i; // the last four lines are still on the screen
        t.readLine(i - kKept, row);
        const std::string want = textOf(line);
        std::string got;
        for (int x = 0; x < int(want.size()); ++x)
            got += char(row.cells[std::size_t(x)].ch);
        ASSERT_EQ(got, want) << "row " << i;
        EXPECT_EQ(row.cells[0].fg, ot::color::indexed(line % 8)) << "row " << i;
        EXPECT_EQ(row.cells[want.size()], ot::Cell{}) << "row " << i;
    }
}

} // namespace
