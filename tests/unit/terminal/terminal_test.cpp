#include "core/terminal/terminal.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ot = otterterm::terminal;

namespace {

// The visible rows, trailing blanks removed; rows past the given ones must be blank.
void expectVisible(const ot::Terminal& t, const std::vector<std::string>& lines) {
    for (int y = 0; y < t.rows(); ++y) {
        std::string want = y < int(lines.size()) ? lines[std::size_t(y)] : "";
        EXPECT_EQ(t.lineText(y), want) << "row " << y;
    }
}

struct ScreenCase {
    const char* name;
    int cols, rows;
    std::string input;
    std::vector<std::string> screen;
    int cursorX, cursorY;
};

class ScreenTable : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTable, WholeInput) {
    const auto& c = GetParam();
    ot::Terminal t(c.cols, c.rows);
    t.write(c.input);
    expectVisible(t, c.screen);
    EXPECT_EQ(t.cursorX(), c.cursorX);
    EXPECT_EQ(t.cursorY(), c.cursorY);
}

// A sequence split anywhere must act as if it came whole.
TEST_P(ScreenTable, ByteByByte) {
    const auto& c = GetParam();
    ot::Terminal t(c.cols, c.rows);
    for (char ch : c.input)
        t.write(std::string_view(&ch, 1));
    expectVisible(t, c.screen);
    EXPECT_EQ(t.cursorX(), c.cursorX);
    EXPECT_EQ(t.cursorY(), c.cursorY);
}

const std::string E = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Sequences, ScreenTable,
    ::testing::Values(
        ScreenCase{"text_crlf", 10, 3, "ab\r\ncd", {"ab", "cd"}, 2, 1},
        ScreenCase{"pending_wrap_then_cr", 5, 3, "abcde\rX", {"Xbcde"}, 1, 0},
        ScreenCase{"autowrap", 5, 3, "abcdefg", {"abcde", "fg"}, 2, 1},
        ScreenCase{"autowrap_off", 5, 3, E + "[?7labcdefg", {"abcdg"}, 4, 0},
        ScreenCase{"scroll_at_bottom", 5, 2, "1\r\n2\r\n3", {"2", "3"}, 1, 1},
        ScreenCase{"cup_and_relative_moves",
                   10,
                   5,
                   E + "[3;4HX" + E + "[2A" + E + "[3DY" + E + "[10B" + E + "[20CZ",
                   {" Y", "", "   X", "", "         Z"},
                   9,
                   4},
        ScreenCase{"cha_vpa_cnl_cpl",
                   10,
                   5,
                   E + "[5GA" + E + "[3dB" + E + "[EC" + E + "[2FD",
                   {"    A", "D", "     B", "C"},
                   1,
                   1},
        ScreenCase{"erase_line",
                   10,
                   3,
                   "0123456789\r\n0123456789\r\n0123456789" + E + "[1;4H" + E + "[K" + E + "[2;4H" + E +
                       "[1K" + E + "[3;4H" + E + "[2K",
                   {"012", "    456789", ""},
                   3,
                   2},
        ScreenCase{"erase_display_below_above",
                   4,
                   3,
                   "aaaa"
                   "bbbb"
                   "cc" +
                       E + "[2;2H" + E + "[J",
                   {"aaaa", "b"},
                   1,
                   1},
        ScreenCase{"erase_display_above",
                   4,
                   3,
                   "aaaabbbbcccc" + E + "[2;2H" + E + "[1J",
                   {"", "  bb", "cccc"},
                   1,
                   1},
        ScreenCase{"ech", 10, 1, "abcdefgh" + E + "[1;3H" + E + "[3X", {"ab   fgh"}, 2, 0},
        ScreenCase{"ich_dch",
                   10,
                   2,
                   "abcdef" + E + "[1;2H" + E + "[2@" + "\r\nabcdef" + E + "[2;2H" + E + "[2P",
                   {"a  bcdef", "adef"},
                   1,
                   1},
        ScreenCase{"insert_mode", 10, 1, "abc\r" + E + "[4hXY" + E + "[4lZ", {"XYZbc"}, 3, 0},
        ScreenCase{"il_dl_in_region",
                   3,
                   5,
                   "1\r\n2\r\n3\r\n4\r\n5" + E + "[2;4r" + E + "[3;1H" + E + "[L" + E + "[4;1H" + E + "[2M",
                   {"1", "2", "", "", "5"},
                   0,
                   3},
        ScreenCase{"region_scroll_keeps_outside",
                   3,
                   4,
                   "a\r\nb\r\nc\r\nd" + E + "[2;3r" + E + "[3;1H\nX\nY",
                   {"a", "X", " Y", "d"},
                   2,
                   2},
        ScreenCase{
            "reverse_index_scrolls_down", 3, 3, "a\r\nb\r\nc" + E + "[H" + E + "MZ", {"Z", "a", "b"}, 1, 0},
        ScreenCase{"su_sd", 3, 3, "a\r\nb\r\nc" + E + "[S", {"b", "c"}, 1, 2},
        ScreenCase{"sd", 3, 3, "a\r\nb\r\nc" + E + "[2T", {"", "", "a"}, 1, 2},
        ScreenCase{"tabs_default_set_clear",
                   20,
                   2,
                   "\tA" + E + "[1;4H" + E + "H\rB\tC\r\n" + E + "[3g\tD",
                   {"B  C    A", "                   D"},
                   19,
                   1},
        ScreenCase{"back_tab", 20, 1, "          " + E + "[Z" + "X", {"        X"}, 9, 0},
        ScreenCase{"dec_graphics", 5, 1, E + "(0lqk" + E + "(Bq", {"┌─┐q"}, 4, 0},
        ScreenCase{"shift_out_g1", 5, 1, E + ")0a\x0eq\x0fq", {"a─q"}, 3, 0},
        ScreenCase{"rep", 10, 1, "ab" + E + "[3b", {"abbbb"}, 5, 0},
        ScreenCase{"wide_chars", 6, 2, "中a文", {"中a文"}, 5, 0},
        ScreenCase{"wide_wraps_at_margin", 5, 2, "abcd中", {"abcd", "中"}, 2, 1},
        ScreenCase{"overwrite_half_of_wide", 6, 1, "中文" + E + "[1;2Hx", {" x文"}, 2, 0},
        ScreenCase{"combining_joins", 5, 1, "e\xCC\x81x", {"e\xCC\x81x"}, 2, 0},
        ScreenCase{"zero_width_joiner",
                   8,
                   1,
                   "a\xE2\x80\x8D"
                   "b",
                   {"a\xE2\x80\x8D"
                    "b"},
                   2,
                   0},
        ScreenCase{"emoji_wide", 6, 1, "🦦x", {"🦦x"}, 3, 0},
        ScreenCase{"invalid_utf8", 6, 1, "a\xFF\xC3(b", {"a\xEF\xBF\xBD\xEF\xBF\xBD(b"}, 5, 0},
        ScreenCase{"c1_ignored",
                   6,
                   1,
                   "a\xC2\x9B"
                   "31mb",
                   {"a31mb"},
                   5,
                   0},
        ScreenCase{"origin_mode",
                   5,
                   5,
                   E + "[2;4r" + E + "[?6h" + E + "[1;1HA" + E + "[9;1HB",
                   {"", "A", "", "B"},
                   1,
                   3},
        ScreenCase{
            "decsc_decrc", 10, 3, "ab" + E + "7" + E + "[3;5Hx" + E + "8c", {"abc", "", "    x"}, 3, 0},
        ScreenCase{
            "alt_screen_1049", 10, 3, "main" + E + "[?1049h" + E + "[Halt" + E + "[?1049l!", {"main!"}, 5, 0},
        ScreenCase{"alt_screen_shows_alt", 10, 3, "main" + E + "[?1049hX", {"    X"}, 5, 0},
        ScreenCase{"alt_47_keeps_content", 10, 2, E + "[?47hA" + E + "[?47l" + E + "[?47hB", {"AB"}, 2, 0},
        ScreenCase{"decaln", 3, 2, "x" + E + "#8", {"EEE", "EEE"}, 0, 0},
        ScreenCase{"ris", 5, 2, "abc" + E + "[?1049h" + E + "c", {""}, 0, 0},
        ScreenCase{"ris_restores_tab_stops", 20, 1, E + "[3g" + E + "c\tX", {"        X"}, 9, 0},
        ScreenCase{"decstbm_homes_to_region_top_in_origin_mode",
                   5,
                   5,
                   "a" + E + "[?6h" + E + "[2;4rX",
                   {"a", "X"},
                   1,
                   1},
        ScreenCase{"osc_and_dcs_invisible",
                   10,
                   1,
                   "a" + E +
                       "]0;title\x07"
                       "b" +
                       E + "]1337;File=x\x1b\\c" + E + "Pq#0\x1b\\d" + E + "_apc\x1b\\e",
                   {"abcde"},
                   5,
                   0},
        ScreenCase{"csi_with_controls_inside", 10, 2, E + "[2\r;3HX", {"", "  X"}, 3, 1},
        ScreenCase{"can_aborts_sequence",
                   10,
                   1,
                   E + "[31\x18"
                       "ab",
                   {"ab"},
                   2,
                   0},
        ScreenCase{"huge_parameters_clamp",
                   5,
                   3,
                   E + "[99999999;99999999HX" + E + "[99999999@" + E + "[99999999L",
                   {"", "", ""},
                   0,
                   2},
        ScreenCase{"backspace_from_pending_wrap", 5, 1, "abcde\bX", {"abcdX"}, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, SgrColoursAndAttributes) {
    ot::Terminal t(20, 1);
    t.write("\x1b[1;3;4;31;42ma\x1b[38;5;200;48;2;1;2;3mb\x1b[38:2::10:20:30;4:3mc\x1b[22;23;24;39;49md"
            "\x1b[7;9;21m\x1b[95;104me\x1b[0mf\x1b[38;5mg");
    const ot::Cell* r = t.visibleRow(0);
    EXPECT_EQ(r[0].fg, ot::color::indexed(1));
    EXPECT_EQ(r[0].bg, ot::color::indexed(2));
    EXPECT_EQ(r[0].attrs & 0xFFFF, ot::attr::kBold | ot::attr::kItalic | (1u << ot::attr::kUnderlineShift));
    EXPECT_EQ(r[1].fg, ot::color::indexed(200));
    EXPECT_EQ(r[1].bg, ot::color::rgb(1, 2, 3));
    EXPECT_EQ(r[2].fg, ot::color::rgb(10, 20, 30));
    EXPECT_EQ(r[2].attrs & ot::attr::kUnderlineMask, 3u << ot::attr::kUnderlineShift);
    EXPECT_EQ(r[3].fg, ot::color::kDefault);
    EXPECT_EQ(r[3].bg, ot::color::kDefault);
    EXPECT_EQ(r[3].attrs & 0xFFFF, 0u);
    EXPECT_EQ(r[4].fg, ot::color::indexed(13));
    EXPECT_EQ(r[4].bg, ot::color::indexed(12));
    EXPECT_EQ(r[4].attrs & 0xFFFF,
              ot::attr::kInverse | ot::attr::kStrike | (2u << ot::attr::kUnderlineShift));
    EXPECT_EQ(r[5], (ot::Cell{U'f', 0, 0, 0}));
    EXPECT_EQ(r[6].fg, ot::color::kDefault);
}

TEST(Terminal, WideCharacterPushedOffTheEdgeLeavesABlankWithoutMarks) {
    ot::Terminal t(4, 2);
    // The first row is soft-wrapped, so its last cell shows in the buffer text even when blank.
    t.write("ab中\xCC\x81x\x1b[1;1H\x1b[@");
    EXPECT_EQ(t.bufferText(), " ab x");
    EXPECT_TRUE(t.visibleCombining(0).empty());
    EXPECT_FALSE(t.visibleRow(0)[3].attrs & ot::attr::kHasCombining);
}

TEST(Terminal, ParametersPastTheLimitAreDropped) {
    ot::Terminal t(10, 1);
    std::string sgr = "\x1b[";
    for (int i = 0; i < ot::CsiParams::kMax; ++i)
        sgr += "0;";
    t.write(sgr + "1mX");
    EXPECT_EQ(t.visibleRow(0)[0].attrs & ot::attr::kStyleMask, 0u);
}

TEST(Terminal, EraseUsesCurrentBackground) {
    ot::Terminal t(4, 2);
    t.write("\x1b[44m\x1b[2J");
    EXPECT_EQ(t.visibleRow(1)[3].bg, ot::color::indexed(4));
}

TEST(Terminal, Modes) {
    ot::Terminal t(10, 3);
    t.write("\x1b[?1h\x1b=\x1b[?25l\x1b[?2004h\x1b[?1004h\x1b[?1003h\x1b[?1006h\x1b[?2026h\x1b[5 q");
    const auto& m = t.modes();
    EXPECT_TRUE(m.applicationCursor);
    EXPECT_TRUE(m.applicationKeypad);
    EXPECT_FALSE(m.cursorVisible);
    EXPECT_TRUE(m.bracketedPaste);
    EXPECT_TRUE(m.focusEvents);
    EXPECT_EQ(m.mouse, ot::MouseTracking::Any);
    EXPECT_TRUE(m.sgrMouse);
    EXPECT_TRUE(m.synchronizedOutput);
    EXPECT_EQ(t.cursorShape(), ot::CursorShape::Bar);
    t.write("\x1b[!p");
    EXPECT_FALSE(t.modes().applicationCursor);
    EXPECT_TRUE(t.modes().cursorVisible);
    t.write("\x1b[?2026l\x1b[?1000l");
    EXPECT_FALSE(t.modes().synchronizedOutput);
    EXPECT_EQ(t.modes().mouse, ot::MouseTracking::Off);
}

TEST(Terminal, RepliesToQueriesOnly) {
    struct Case {
        std::string query, reply;
    };
    const std::vector<Case> cases = {
        {"\x1b[c", "\x1b[?62;22c"},
        {"\x1b[>c", "\x1b[>1;10;0c"},
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[3;7H\x1b[6n", "\x1b[3;7R"},
        {"\x1b[2;5r\x1b[?6h\x1b[2;3H\x1b[6n", "\x1b[2;3R"},
        {"\x1b[?2026$p", "\x1b[?2026;2$y"},
        {"\x1b[?2026h\x1b[?2026$p", "\x1b[?2026;1$y"},
        {"\x1b[?9999$p", "\x1b[?9999;0$y"},
        {"\x1b]10;?\x07", "\x1b]10;rgb:1010/2020/3030\x07"},
        {"\x1b]11;?\x1b\\", "\x1b]11;rgb:fafa/fbfb/fcfc\x1b\\"},
        {"\x1b]10;?;?\x07", "\x1b]10;rgb:1010/2020/3030\x07\x1b]11;rgb:fafa/fbfb/fcfc\x07"},
        {"\x1b[18t", "\x1b[8;24;80t"},
        // Nothing that would echo remote-chosen text: title reports, clipboard, DCS requests.
        {"\x1b]0;rm -rf /\x07\x1b[21t\x1b[20t", ""},
        {"\x1b]52;c;cm0gLXJmIC8K\x07\x1b]52;c;?\x07", ""},
        {"\x1bP$q m\x1b\\\x1bP+q544e\x1b\\", ""},
    };
    for (const auto& c : cases) {
        ot::Terminal t(80, 24);
        t.setDefaultColors(0x102030, 0xFAFBFC);
        std::string got;
        t.onInput = [&](std::string_view s) { got += s; };
        t.write(c.query);
        EXPECT_EQ(got, c.reply) << "query " << testing::PrintToString(c.query);
    }
}

TEST(Terminal, PrivateOscHookGetsCodeAndArguments) {
    ot::Terminal t(80, 24);
    std::vector<std::pair<std::string, std::vector<std::string>>> seen;
    t.onPrivateOsc = [&](std::string_view code, const std::vector<std::string_view>& args) {
        seen.emplace_back(std::string(code), std::vector<std::string>(args.begin(), args.end()));
    };
    t.write("\x1b]1337;File=name=YS5wbmc=;size=3;inline=1:QUJD\x07");
    t.write("\x1b]7;file://host/tmp\x1b\\\x1b]133\x07\x1b]0;title\x07\x1b]8;;\x07");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].first, "1337");
    EXPECT_EQ(seen[0].second, (std::vector<std::string>{"File=name=YS5wbmc=", "size=3", "inline=1:QUJD"}));
    EXPECT_EQ(seen[1].first, "7");
    EXPECT_EQ(seen[1].second, (std::vector<std::string>{"file://host/tmp"}));
    EXPECT_EQ(seen[2].first, "133");
    EXPECT_TRUE(seen[2].second.empty());
    EXPECT_EQ(seen[3].second, (std::vector<std::string>{"", ""}));
}

TEST(Terminal, PrivateOscHandlerMayWriteToTheTerminal) {
    ot::Terminal t(20, 2);
    std::vector<std::string> seen;
    t.onPrivateOsc = [&](std::string_view code, const std::vector<std::string_view>& args) {
        if (code == "1337")
            t.write("\x1b]9;inner\x07[notice]");
        seen.push_back(std::string(code) + "|" + std::string(args.at(0)));
    };
    t.write("\x1b]1337;outer\x07"
            "after");
    EXPECT_EQ(seen, (std::vector<std::string>{"9|inner", "1337|outer"}));
    EXPECT_EQ(t.lineText(0), "[notice]after");
}

TEST(Terminal, PrivateOscAtTheGuardCapArrivesWhole) {
    ot::Terminal t(80, 24);
    std::size_t got = 0;
    t.onPrivateOsc = [&](std::string_view, const std::vector<std::string_view>& args) {
        got = args[0].size();
    };
    const std::string body(12 * 1048576 - 5, 'A');
    t.write("\x1b]1337;");
    for (std::size_t off = 0; off < body.size(); off += 1 << 16)
        t.write(std::string_view(body).substr(off, 1 << 16));
    t.write("\x07ok");
    EXPECT_EQ(got, body.size());
    EXPECT_EQ(t.lineText(0), "ok");
}

TEST(Terminal, OscLongerThanTheParserKeepsIsDroppedWhole) {
    ot::Terminal t(80, 24);
    std::vector<std::string> codes;
    t.onPrivateOsc = [&](std::string_view code, const std::vector<std::string_view>&) {
        codes.emplace_back(code);
    };
    const std::string chunk(1 << 20, 'A');
    t.write("\x1b]1337;");
    for (std::size_t sent = 0; sent <= ot::Parser::kMaxOscBytes; sent += chunk.size())
        t.write(chunk);
    t.write("\x07ok\x1b]7;x\x07");
    EXPECT_EQ(codes, std::vector<std::string>{"7"});
    EXPECT_EQ(t.lineText(0), "ok");
}

TEST(Terminal, BufferTextJoinsWrappedRowsAndFollowsTheActiveScreen) {
    ot::Terminal t(5, 3, 100);
    t.write("hello world\r\nsecond\r\nthird\r\nx");
    // "hello world" wrapped over three rows, partly in the history now.
    EXPECT_EQ(t.bufferText(), "hello world\nsecond\nthird\nx");
    EXPECT_EQ(t.historySize(), 4);
    t.write("\x1b[?1049h\x1b[HALT");
    EXPECT_EQ(t.bufferText(), "ALT\n\n");
    t.write("\x1b[?1049l");
    EXPECT_EQ(t.bufferText(), "hello world\nsecond\nthird\nx");
}

TEST(Terminal, HistoryKeepsCharactersColoursAndWrapFlags) {
    ot::Terminal t(6, 2, 10);
    t.write("\x1b[31m中e\xCC\x81\x1b[0mxyz1\r\nb\r\nc\r\n");
    ot::RowView row;
    t.readLine(-3, row);
    EXPECT_TRUE(row.wrapped);
    EXPECT_EQ(row.cells[0].ch, U'中');
    EXPECT_TRUE(row.cells[0].attrs & ot::attr::kWideHead);
    EXPECT_TRUE(row.cells[1].attrs & ot::attr::kWideTail);
    EXPECT_EQ(row.cells[0].fg, ot::color::indexed(1));
    EXPECT_EQ(row.cells[2].fg, ot::color::indexed(1));
    EXPECT_EQ(row.cells[3].fg, ot::color::kDefault);
    EXPECT_EQ(t.lineText(-3), "中e\xCC\x81xyz");
    EXPECT_EQ(t.lineText(-2), "1");
    EXPECT_EQ(t.textBetween(-3, 3, -2, 1), "xyz1");
}

TEST(Terminal, HistoryDropsOldestBeyondCapacity) {
    ot::Terminal t(10, 2, 3);
    for (int i = 0; i < 10; ++i)
        t.write("line" + std::to_string(i) + "\r\n");
    EXPECT_EQ(t.historySize(), 3);
    EXPECT_EQ(t.lineText(-3), "line6");
    EXPECT_EQ(t.bufferText(), "line6\nline7\nline8\nline9\n");
    t.write("\x1b[3J");
    EXPECT_EQ(t.historySize(), 0);
}

TEST(Terminal, ResizeKeepsCursorLineAndReportsSize) {
    ot::Terminal t(10, 5, 100);
    std::vector<std::pair<int, int>> sizes;
    t.onResize = [&](int c, int r) { sizes.emplace_back(c, r); };
    t.write("a\r\nb\r\nc\r\nd");
    t.resize(10, 2);
    expectVisible(t, {"c", "d"});
    EXPECT_EQ(t.cursorY(), 1);
    EXPECT_EQ(t.historySize(), 2);
    t.resize(10, 4); // lines come back from the history
    expectVisible(t, {"a", "b", "c", "d"});
    EXPECT_EQ(t.cursorY(), 3);
    t.resize(10, 4); // same size: no report
    t.resize(0, -3);
    EXPECT_EQ(t.cols(), 1);
    EXPECT_EQ(t.rows(), 1);
    EXPECT_EQ(t.cursorX(), 0);
    EXPECT_EQ(t.cursorY(), 0);
    t.write("中文xyz\x1b[5;5H\x1b[?1049h\x1b[3@");
    t.resize(3, 2);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{10, 2}, {10, 4}, {1, 1}, {3, 2}}));
    EXPECT_LT(t.cursorX(), 3);
    EXPECT_LT(t.cursorY(), 2);
}

TEST(Terminal, WidthChangeReflowsWrappedLines) {
    ot::Terminal t(5, 4, 100);
    t.write("hello world\r\n$ ");
    expectVisible(t, {"hello", " worl", "d", "$"});
    t.resize(20, 4);
    expectVisible(t, {"hello world", "$"});
    EXPECT_EQ(t.cursorX(), 2);
    EXPECT_EQ(t.cursorY(), 1);
    t.resize(4, 3);
    expectVisible(t, {"o wo", "rld", "$"});
    EXPECT_EQ(t.historySize(), 1);
    EXPECT_EQ(t.bufferText(), "hello world\n$");
    EXPECT_EQ(t.cursorY(), 2);
    t.write("typed");
    EXPECT_EQ(t.bufferText(), "hello world\n$ typed");
}

TEST(Terminal, ReflowKeepsWideCharactersWhole) {
    ot::Terminal t(6, 3, 100);
    t.write("ab中文字");
    expectVisible(t, {"ab中文", "字"});
    t.resize(5, 3);
    expectVisible(t, {"ab中", "文字"});
    t.resize(1, 3);
    EXPECT_EQ(t.bufferText().substr(0, 2), "ab");
    t.resize(10, 3);
    expectVisible(t, {"ab中文字"});
}

TEST(Terminal, ReflowUnderTheAlternateScreenRestoresTheMainCursorLine) {
    ot::Terminal t(10, 4, 100);
    t.write("0123456789abc\r\n$ \x1b[?1049h\x1b[2J\x1b[Hvim");
    t.resize(20, 4);
    expectVisible(t, {"vim"});
    t.write("\x1b[?1049l!");
    expectVisible(t, {"0123456789abc", "$ !"});
}

TEST(Terminal, WideningAddsDefaultTabStops) {
    ot::Terminal t(10, 2);
    t.resize(30, 2);
    t.write("\t\t\tX");
    EXPECT_EQ(t.cursorX(), 25);
}

TEST(Terminal, ShrinkingDropsBlankRowsBelowTheCursorFirst) {
    ot::Terminal t(10, 6, 100);
    t.write("top\r\nprompt$ ");
    t.resize(10, 3);
    expectVisible(t, {"top", "prompt$"});
    EXPECT_EQ(t.historySize(), 0);
    EXPECT_EQ(t.cursorY(), 1);
}

TEST(Terminal, AlternateScreenResizeRestoresMainCursor) {
    ot::Terminal t(10, 6, 100);
    t.write("1\r\n2\r\n3\r\n4\r\n5$ \x1b[?1049h\x1b[Hfull");
    t.resize(10, 3);
    t.write("\x1b[?1049l!");
    expectVisible(t, {"3", "4", "5$ !"});
}

} // namespace
