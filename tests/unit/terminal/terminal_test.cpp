#include "core/terminal/terminal.h"

#include <algorithm>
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
    ::testing::Values(ScreenCase{.name = "text_crlf",
                                 .cols = 10,
                                 .rows = 3,
                                 .input = "ab\r\ncd",
                                 .screen = {"ab", "cd"},
                                 .cursorX = 2,
                                 .cursorY = 1},
                      ScreenCase{.name = "pending_wrap_then_cr",
                                 .cols = 5,
                                 .rows = 3,
                                 .input = "abcde\rX",
                                 .screen = {"Xbcde"},
                                 .cursorX = 1,
                                 .cursorY = 0},
                      ScreenCase{.name = "autowrap",
                                 .cols = 5,
                                 .rows = 3,
                                 .input = "abcdefg",
                                 .screen = {"abcde", "fg"},
                                 .cursorX = 2,
                                 .cursorY = 1},
                      ScreenCase{.name = "autowrap_off",
                                 .cols = 5,
                                 .rows = 3,
                                 .input = E + "[?7labcdefg",
                                 .screen = {"abcdg"},
                                 .cursorX = 4,
                                 .cursorY = 0},
                      ScreenCase{.name = "scroll_at_bottom",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = "1\r\n2\r\n3",
                                 .screen = {"2", "3"},
                                 .cursorX = 1,
                                 .cursorY = 1},
                      ScreenCase{.name = "cup_and_relative_moves",
                                 .cols = 10,
                                 .rows = 5,
                                 .input = E + "[3;4HX" + E + "[2A" + E + "[3DY" + E + "[10B" + E + "[20CZ",
                                 .screen = {" Y", "", "   X", "", "         Z"},
                                 .cursorX = 9,
                                 .cursorY = 4},
                      ScreenCase{.name = "cha_vpa_cnl_cpl",
                                 .cols = 10,
                                 .rows = 5,
                                 .input = E + "[5GA" + E + "[3dB" + E + "[EC" + E + "[2FD",
                                 .screen = {"    A", "D", "     B", "C"},
                                 .cursorX = 1,
                                 .cursorY = 1},
                      ScreenCase{.name = "erase_line",
                                 .cols = 10,
                                 .rows = 3,
                                 .input = "0123456789\r\n0123456789\r\n0123456789" + E + "[1;4H" + E + "[K" +
                                          E + "[2;4H" + E + "[1K" + E + "[3;4H" + E + "[2K",
                                 .screen = {"012", "    456789", ""},
                                 .cursorX = 3,
                                 .cursorY = 2},
                      ScreenCase{.name = "erase_display_below_above",
                                 .cols = 4,
                                 .rows = 3,
                                 .input = "aaaa"
                                          "bbbb"
                                          "cc" +
                                          E + "[2;2H" + E + "[J",
                                 .screen = {"aaaa", "b"},
                                 .cursorX = 1,
                                 .cursorY = 1},
                      ScreenCase{.name = "erase_display_above",
                                 .cols = 4,
                                 .rows = 3,
                                 .input = "aaaabbbbcccc" + E + "[2;2H" + E + "[1J",
                                 .screen = {"", "  bb", "cccc"},
                                 .cursorX = 1,
                                 .cursorY = 1},
                      ScreenCase{.name = "ech",
                                 .cols = 10,
                                 .rows = 1,
                                 .input = "abcdefgh" + E + "[1;3H" + E + "[3X",
                                 .screen = {"ab   fgh"},
                                 .cursorX = 2,
                                 .cursorY = 0},
                      ScreenCase{.name = "ich_dch",
                                 .cols = 10,
                                 .rows = 2,
                                 .input = "abcdef" + E + "[1;2H" + E + "[2@" + "\r\nabcdef" + E + "[2;2H" +
                                          E + "[2P",
                                 .screen = {"a  bcdef", "adef"},
                                 .cursorX = 1,
                                 .cursorY = 1},
                      ScreenCase{.name = "insert_mode",
                                 .cols = 10,
                                 .rows = 1,
                                 .input = "abc\r" + E + "[4hXY" + E + "[4lZ",
                                 .screen = {"XYZbc"},
                                 .cursorX = 3,
                                 .cursorY = 0},
                      ScreenCase{.name = "il_dl_in_region",
                                 .cols = 3,
                                 .rows = 5,
                                 .input = "1\r\n2\r\n3\r\n4\r\n5" + E + "[2;4r" + E + "[3;1H" + E + "[L" + E +
                                          "[4;1H" + E + "[2M",
                                 .screen = {"1", "2", "", "", "5"},
                                 .cursorX = 0,
                                 .cursorY = 3},
                      ScreenCase{.name = "region_scroll_keeps_outside",
                                 .cols = 3,
                                 .rows = 4,
                                 .input = "a\r\nb\r\nc\r\nd" + E + "[2;3r" + E + "[3;1H\nX\nY",
                                 .screen = {"a", "X", " Y", "d"},
                                 .cursorX = 2,
                                 .cursorY = 2},
                      ScreenCase{.name = "reverse_index_scrolls_down",
                                 .cols = 3,
                                 .rows = 3,
                                 .input = "a\r\nb\r\nc" + E + "[H" + E + "MZ",
                                 .screen = {"Z", "a", "b"},
                                 .cursorX = 1,
                                 .cursorY = 0},
                      ScreenCase{.name = "su_sd",
                                 .cols = 3,
                                 .rows = 3,
                                 .input = "a\r\nb\r\nc" + E + "[S",
                                 .screen = {"b", "c"},
                                 .cursorX = 1,
                                 .cursorY = 2},
                      ScreenCase{.name = "sd",
                                 .cols = 3,
                                 .rows = 3,
                                 .input = "a\r\nb\r\nc" + E + "[2T",
                                 .screen = {"", "", "a"},
                                 .cursorX = 1,
                                 .cursorY = 2},
                      ScreenCase{.name = "tabs_default_set_clear",
                                 .cols = 20,
                                 .rows = 2,
                                 .input = "\tA" + E + "[1;4H" + E + "H\rB\tC\r\n" + E + "[3g\tD",
                                 .screen = {"B  C    A", "                   D"},
                                 .cursorX = 19,
                                 .cursorY = 1},
                      ScreenCase{.name = "back_tab",
                                 .cols = 20,
                                 .rows = 1,
                                 .input = "          " + E + "[Z" + "X",
                                 .screen = {"        X"},
                                 .cursorX = 9,
                                 .cursorY = 0},
                      // The blank ("_") is a plain space, as xterm has it.
                      ScreenCase{.name = "dec_graphics",
                                 .cols = 6,
                                 .rows = 1,
                                 .input = E + "(0lq_k" + E + "(Bq",
                                 .screen = {"┌─ ┐q"},
                                 .cursorX = 5,
                                 .cursorY = 0},
                      ScreenCase{.name = "shift_out_g1",
                                 .cols = 5,
                                 .rows = 1,
                                 .input = E + ")0a\x0eq\x0fq",
                                 .screen = {"a─q"},
                                 .cursorX = 3,
                                 .cursorY = 0},
                      ScreenCase{.name = "rep",
                                 .cols = 10,
                                 .rows = 1,
                                 .input = "ab" + E + "[3b",
                                 .screen = {"abbbb"},
                                 .cursorX = 5,
                                 .cursorY = 0},
                      ScreenCase{.name = "wide_chars",
                                 .cols = 6,
                                 .rows = 2,
                                 .input = "中a文",
                                 .screen = {"中a文"},
                                 .cursorX = 5,
                                 .cursorY = 0},
                      ScreenCase{.name = "wide_wraps_at_margin",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = "abcd中",
                                 .screen = {"abcd", "中"},
                                 .cursorX = 2,
                                 .cursorY = 1},
                      ScreenCase{.name = "overwrite_half_of_wide",
                                 .cols = 6,
                                 .rows = 1,
                                 .input = "中文" + E + "[1;2Hx",
                                 .screen = {" x文"},
                                 .cursorX = 2,
                                 .cursorY = 0},
                      ScreenCase{.name = "combining_joins",
                                 .cols = 5,
                                 .rows = 1,
                                 .input = "e\xCC\x81x",
                                 .screen = {"e\xCC\x81x"},
                                 .cursorX = 2,
                                 .cursorY = 0},
                      ScreenCase{.name = "zero_width_joiner",
                                 .cols = 8,
                                 .rows = 1,
                                 .input = "a\xE2\x80\x8D"
                                          "b",
                                 .screen = {"a\xE2\x80\x8D"
                                            "b"},
                                 .cursorX = 2,
                                 .cursorY = 0},
                      ScreenCase{.name = "emoji_wide",
                                 .cols = 6,
                                 .rows = 1,
                                 .input = "🦦x",
                                 .screen = {"🦦x"},
                                 .cursorX = 3,
                                 .cursorY = 0},
                      ScreenCase{.name = "invalid_utf8",
                                 .cols = 6,
                                 .rows = 1,
                                 .input = "a\xFF\xC3(b",
                                 .screen = {"a\xEF\xBF\xBD\xEF\xBF\xBD(b"},
                                 .cursorX = 5,
                                 .cursorY = 0},
                      ScreenCase{.name = "c1_ignored",
                                 .cols = 6,
                                 .rows = 1,
                                 .input = "a\xC2\x9B"
                                          "31mb",
                                 .screen = {"a31mb"},
                                 .cursorX = 5,
                                 .cursorY = 0},
                      ScreenCase{.name = "origin_mode",
                                 .cols = 5,
                                 .rows = 5,
                                 .input = E + "[2;4r" + E + "[?6h" + E + "[1;1HA" + E + "[9;1HB",
                                 .screen = {"", "A", "", "B"},
                                 .cursorX = 1,
                                 .cursorY = 3},
                      ScreenCase{.name = "decsc_decrc",
                                 .cols = 10,
                                 .rows = 3,
                                 .input = "ab" + E + "7" + E + "[3;5Hx" + E + "8c",
                                 .screen = {"abc", "", "    x"},
                                 .cursorX = 3,
                                 .cursorY = 0},
                      ScreenCase{.name = "alt_screen_1049",
                                 .cols = 10,
                                 .rows = 3,
                                 .input = "main" + E + "[?1049h" + E + "[Halt" + E + "[?1049l!",
                                 .screen = {"main!"},
                                 .cursorX = 5,
                                 .cursorY = 0},
                      ScreenCase{.name = "alt_screen_shows_alt",
                                 .cols = 10,
                                 .rows = 3,
                                 .input = "main" + E + "[?1049hX",
                                 .screen = {"    X"},
                                 .cursorX = 5,
                                 .cursorY = 0},
                      ScreenCase{.name = "alt_47_keeps_content",
                                 .cols = 10,
                                 .rows = 2,
                                 .input = E + "[?47hA" + E + "[?47l" + E + "[?47hB",
                                 .screen = {"AB"},
                                 .cursorX = 2,
                                 .cursorY = 0},
                      ScreenCase{.name = "decaln",
                                 .cols = 3,
                                 .rows = 2,
                                 .input = "x" + E + "#8",
                                 .screen = {"EEE", "EEE"},
                                 .cursorX = 0,
                                 .cursorY = 0},
                      ScreenCase{.name = "ris",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = "abc" + E + "[?1049h" + E + "c",
                                 .screen = {""},
                                 .cursorX = 0,
                                 .cursorY = 0},
                      ScreenCase{.name = "ris_restores_tab_stops",
                                 .cols = 20,
                                 .rows = 1,
                                 .input = E + "[3g" + E + "c\tX",
                                 .screen = {"        X"},
                                 .cursorX = 9,
                                 .cursorY = 0},
                      ScreenCase{.name = "decstbm_homes_to_region_top_in_origin_mode",
                                 .cols = 5,
                                 .rows = 5,
                                 .input = "a" + E + "[?6h" + E + "[2;4rX",
                                 .screen = {"a", "X"},
                                 .cursorX = 1,
                                 .cursorY = 1},
                      ScreenCase{.name = "osc_and_dcs_invisible",
                                 .cols = 10,
                                 .rows = 1,
                                 .input = "a" + E +
                                          "]0;title\x07"
                                          "b" +
                                          E + "]1337;File=x\x1b\\c" + E + "Pq#0\x1b\\d" + E + "_apc\x1b\\e",
                                 .screen = {"abcde"},
                                 .cursorX = 5,
                                 .cursorY = 0},
                      ScreenCase{.name = "csi_with_controls_inside",
                                 .cols = 10,
                                 .rows = 2,
                                 .input = E + "[2\r;3HX",
                                 .screen = {"", "  X"},
                                 .cursorX = 3,
                                 .cursorY = 1},
                      ScreenCase{.name = "can_aborts_sequence",
                                 .cols = 10,
                                 .rows = 1,
                                 .input = E + "[31\x18"
                                              "ab",
                                 .screen = {"ab"},
                                 .cursorX = 2,
                                 .cursorY = 0},
                      ScreenCase{.name = "huge_parameters_clamp",
                                 .cols = 5,
                                 .rows = 3,
                                 .input = E + "[99999999;99999999HX" + E + "[99999999@" + E + "[99999999L",
                                 .screen = {"", "", ""},
                                 .cursorX = 0,
                                 .cursorY = 2},
                      // The cases below are where xterm (the reference) was found to differ.
                      ScreenCase{.name = "backspace_from_pending_wrap",
                                 .cols = 5,
                                 .rows = 1,
                                 .input = "abcde\bX",
                                 .screen = {"abcXe"},
                                 .cursorX = 4,
                                 .cursorY = 0},
                      ScreenCase{.name = "wide_after_backspace_from_pending_wrap_fits",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = "abcde\b中",
                                 .screen = {"abc中"},
                                 .cursorX = 4,
                                 .cursorY = 0},
                      ScreenCase{.name = "autowrap_off_and_on_keeps_pending_wrap",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = E + "[?7labcde" + E + "[?7hX",
                                 .screen = {"abcde", "X"},
                                 .cursorX = 1,
                                 .cursorY = 1},
                      ScreenCase{.name = "tab_keeps_pending_wrap",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = "abcde\tX",
                                 .screen = {"abcde", "X"},
                                 .cursorX = 1,
                                 .cursorY = 1},
                      // xterm moves back but keeps the wrap pending, and X would wrap from column 8.
                      ScreenCase{.name = "back_tab_ends_pending_wrap",
                                 .cols = 10,
                                 .rows = 2,
                                 .input = "abcdefghij" + E + "[ZX",
                                 .screen = {"abcdefghXj"},
                                 .cursorX = 9,
                                 .cursorY = 0},
                      ScreenCase{.name = "rep_only_right_after_a_character",
                                 .cols = 10,
                                 .rows = 1,
                                 .input = "a" + E + "[2b" + E + "[2b\rb" + E + "[C" + E + "[3b",
                                 .screen = {"baa"},
                                 .cursorX = 2,
                                 .cursorY = 0},
                      ScreenCase{.name = "wide_wrap_leaves_last_column",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = "xxxxx\r" + E + "[4C中",
                                 .screen = {"xxxxx", "中"},
                                 .cursorX = 2,
                                 .cursorY = 1},
                      ScreenCase{.name = "wide_at_margin_without_autowrap_dropped",
                                 .cols = 5,
                                 .rows = 1,
                                 .input = E + "[?7lab" + E + "[5G中",
                                 .screen = {"ab"},
                                 .cursorX = 4,
                                 .cursorY = 0},
                      ScreenCase{.name = "wide_at_margin_without_autowrap_replaces_wide",
                                 .cols = 5,
                                 .rows = 1,
                                 .input = E + "[?7labc中漢",
                                 .screen = {"abc漢"},
                                 .cursorX = 4,
                                 .cursorY = 0},
                      ScreenCase{.name = "alternate_1049_reset_restores_cursor_on_main",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = "ab" + E + "[?1049lX",
                                 .screen = {"Xb"},
                                 .cursorX = 1,
                                 .cursorY = 0},
                      ScreenCase{.name = "full_reset_keeps_alternate_text",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = E + "[?1049hX" + E + "c" + E + "[?47h",
                                 .screen = {"X"},
                                 .cursorX = 0,
                                 .cursorY = 0},
                      ScreenCase{.name = "sd_zero_scrolls_nothing",
                                 .cols = 5,
                                 .rows = 2,
                                 .input = "a" + E + "[0T",
                                 .screen = {"a"},
                                 .cursorX = 1,
                                 .cursorY = 0},
                      ScreenCase{.name = "vpr_passes_region_bottom",
                                 .cols = 5,
                                 .rows = 6,
                                 .input = E + "[2;3r" + E + "[5eX",
                                 .screen = {"", "", "", "", "", "X"},
                                 .cursorX = 1,
                                 .cursorY = 5},
                      ScreenCase{.name = "alignment_test_ends_origin_mode",
                                 .cols = 3,
                                 .rows = 4,
                                 .input = E + "[?6h" + E + "#8" + E + "[2;3rX",
                                 .screen = {"XEE", "EEE", "EEE", "EEE"},
                                 .cursorX = 1,
                                 .cursorY = 0},
                      // A restore leaves the cursor above a region set since the save; relative
                      // moves from there keep to the screen, as in xterm, and an absolute column
                      // brings it into the region.
                      ScreenCase{.name = "moves_above_the_region_in_origin_mode",
                                 .cols = 6,
                                 .rows = 6,
                                 .input = E + "[?6h" + E + "7" + E + "[4;6r" + E + "8" + E + "[CX" + E +
                                          "[2FY" + E + "[BZ" + E + "[5GW",
                                 .screen = {"YX", " Z", "", "    W", "", ""},
                                 .cursorX = 5,
                                 .cursorY = 3}),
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

// Parameters that take arguments, sub-parameters where they are not understood, and malformed
// colours (which end the sequence, as in xterm): the style the next character gets.
TEST(Terminal, SgrArgumentsAndMalformedColours) {
    const ot::Style kPlain{};
    const std::uint32_t kBold = ot::attr::kBold;
    const std::uint32_t kUnderline = 1u << ot::attr::kUnderlineShift;
    const struct {
        const char* sgr;
        ot::Style style;
    } cases[] = {
        {"58;5;100;1", {0, 0, kBold}},
        {"58;2;1;2;3;3", {0, 0, ot::attr::kItalic}},
        {"1:2;4", {0, 0, kBold | kUnderline}},
        {"999;1", {0, 0, kBold}},
        {"38:5:9;48:2:1:2:3:4", {ot::color::indexed(9), ot::color::rgb(2, 3, 4), 0}},
        {"38;2;1;2", kPlain},
        {"4;38;2;1;1", {0, 0, kUnderline}},
        {"48;5;7;38;9;1", {0, ot::color::indexed(7), 0}},
        {"1;0;44", {0, ot::color::indexed(4), 0}},
    };
    for (const auto& c : cases) {
        ot::Terminal t(4, 1);
        t.write(std::string("\x1b[") + c.sgr + "mx");
        const ot::Cell& cell = t.visibleRow(0)[0];
        EXPECT_EQ(cell.style(), c.style) << c.sgr;
    }
}

// REP writes whole stretches at once: the screen, the cursor and what the next character does
// (the pending wrap) must be those of writing the character out that many times.
TEST(Terminal, RepeatMatchesWritingTheCharacterOut) {
    const std::string characters[] = {"x", "中"};
    const std::string modes[] = {"", "\x1b[4h", "\x1b[?7l", "\x1b[4h\x1b[?7l"};
    // "1234567" brings a wide character to the last column right after text, where without
    // autowrap it is dropped and is still what a repeat repeats.
    const std::string starts[] = {"", "\x1b[1;5H", "\x1b[1;7H", "\x1b[1;8H", "\x1b[2;8H", "1234567"};
    for (const std::string& ch : characters)
        for (const std::string& mode : modes)
            for (const std::string& start : starts)
                for (int n : {1, 2, 3, 6, 7, 13, 24}) { // a repeat stops at a screenful
                    // Rows with text and a wide character for insert mode to push along.
                    const std::string before = "abc文efg\r\nhi文klmn\x1b[1;1H" + mode + start + ch;
                    ot::Terminal repeated(8, 3, 10), written(8, 3, 10);
                    std::string out;
                    for (int i = 0; i < n; ++i)
                        out += ch;
                    std::string where = ch + " after '" + mode + start + "' n " + std::to_string(n);
                    std::replace(where.begin(), where.end(), '\x1b', '^');
                    repeated.write(before + "\x1b[" + std::to_string(n) + "b");
                    written.write(before + out);
                    // Before and after one more character, which shows the pending wrap.
                    for (const char* next : {"", "Z"}) {
                        repeated.write(next);
                        written.write(next);
                        EXPECT_EQ(repeated.bufferText(), written.bufferText()) << where << next;
                        EXPECT_EQ(repeated.cursorX(), written.cursorX()) << where << next;
                        EXPECT_EQ(repeated.cursorY(), written.cursorY()) << where << next;
                        for (int y = 0; y < 3; ++y)
                            for (int x = 0; x < 8; ++x)
                                EXPECT_EQ(repeated.visibleRow(y)[x].attrs, written.visibleRow(y)[x].attrs)
                                    << where << next << " at " << x << "," << y;
                    }
                }
}

TEST(Terminal, WideCharacterPushedOffTheEdgeLeavesABlankWithoutMarks) {
    ot::Terminal t(4, 2);
    // The first row is soft-wrapped, so its last cell shows in the buffer text even when blank.
    t.write("ab中\xCC\x81x\x1b[1;1H\x1b[@");
    EXPECT_EQ(t.bufferText(), " ab x");
    EXPECT_TRUE(t.visibleCombining(0).empty());
    EXPECT_FALSE(t.visibleRow(0)[3].attrs & ot::attr::kHasCombining);
}

// Marks added to an earlier cell after a later one are still read back with their own cells.
TEST(Terminal, CombiningMarksAddedOutOfOrderStayWithTheirCells) {
    ot::Terminal t(6, 2, 10);
    t.write("abc\xCC\x81\x1b[1;2H\xCC\x80\x1b[1;3H\xCC\x82");
    const std::string expected = "a\xCC\x80"
                                 "b\xCC\x82"
                                 "c\xCC\x81";
    EXPECT_EQ(t.lineText(0), expected);
    t.write("\x1b[2;1H\n");
    EXPECT_EQ(t.lineText(-1), expected);
    t.resize(5, 2);
    EXPECT_EQ(t.bufferText().substr(0, expected.size()), expected);
}

TEST(Terminal, ParametersPastTheLimitAreDropped) {
    ot::Terminal t(10, 1);
    std::string sgr = "\x1b[";
    for (int i = 0; i < ot::CsiParams::kMax; ++i)
        sgr += "0;";
    t.write(sgr + "1mX");
    EXPECT_EQ(t.visibleRow(0)[0].attrs & ot::attr::kStyleMask, 0u);
}

// As in xterm: the alignment pattern is drawn plain, and what follows has the colours but not
// the attributes that were set before it.
TEST(Terminal, ScreenAlignmentResetsTheAttributesAndKeepsTheColours) {
    ot::Terminal t(4, 2);
    t.write("\x1b[1;4;7;31;42m\x1b#8x");
    EXPECT_EQ(t.visibleRow(0)[0].style(), (ot::Style{ot::color::indexed(1), ot::color::indexed(2), 0}));
    EXPECT_EQ(t.visibleRow(1)[3], (ot::Cell{U'E', 0, 0, 0}));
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

TEST(Terminal, CursorStyleFromDecscusr) {
    struct Case {
        std::string input;
        ot::CursorShape shape;
        bool blinks;
    };
    const Case cases[] = {
        {"", ot::CursorShape::Block, false},
        {"\x1b[0 q", ot::CursorShape::Block, true},
        {"\x1b[1 q", ot::CursorShape::Block, true},
        {"\x1b[2 q", ot::CursorShape::Block, false},
        {"\x1b[3 q", ot::CursorShape::Underline, true},
        {"\x1b[4 q", ot::CursorShape::Underline, false},
        {"\x1b[5 q", ot::CursorShape::Bar, true},
        {"\x1b[6 q", ot::CursorShape::Bar, false},
        {"\x1b[5 q\x1b"
         "c",
         ot::CursorShape::Block, false},
    };
    for (const auto& c : cases) {
        ot::Terminal t(10, 3);
        t.write(c.input);
        EXPECT_EQ(t.cursorShape(), c.shape) << c.input.substr(1);
        EXPECT_EQ(t.cursorBlinks(), c.blinks) << c.input.substr(1);
    }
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
        // A restore in origin mode, with a scroll region set since the save: no lower than its
        // last row; above its first, which is what the report gives.
        {"\x1b[?6h\x1b"
         "7\x1b[10;20r\x1b"
         "8\x1b[6n",
         "\x1b[1;1R"},
        {"\x1b[?6h\x1b[6;9r\x1b"
         "7\x1b[3;4r\x1b"
         "8\x1b[6n",
         "\x1b[2;1R"},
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

// With a reply hook, answers to queries go there and only there; what the user types never does.
TEST(Terminal, RepliesAndTypedInputTakeTheirOwnHooks) {
    ot::Terminal t(80, 24);
    std::string replies, input;
    t.onReply = [&](std::string_view s) { replies += s; };
    t.onInput = [&](std::string_view s) { input += s; };
    t.write("\x1b[5n\x1b[?1004h\x1b[?1000h");
    t.sendText("ls");
    t.sendKey(ot::Key::Enter);
    t.paste("x");
    t.sendFocus(true);
    t.sendMouse(ot::MouseButton::Left, ot::MouseEvent::Press, 0, 0);
    EXPECT_EQ(replies, "\x1b[0n");
    EXPECT_EQ(input, "ls\rx\x1b[I\x1b[M !!");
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

// The last argument keeps whatever follows unsplit, so nothing is lost and nothing multiplies.
TEST(Terminal, PrivateOscArgumentsAreBounded) {
    ot::Terminal t(80, 24);
    std::vector<std::string> seen;
    t.onPrivateOsc = [&](std::string_view, const std::vector<std::string_view>& args) {
        seen.assign(args.begin(), args.end());
    };
    std::string body = "1337";
    for (std::size_t i = 0; i < ot::Terminal::kMaxOscArguments + 3; ++i)
        body += ";" + std::to_string(i);
    t.write("\x1b]" + body + "\x07");
    ASSERT_EQ(seen.size(), ot::Terminal::kMaxOscArguments);
    EXPECT_EQ(seen[0], "0");
    const std::size_t last = ot::Terminal::kMaxOscArguments - 1;
    EXPECT_EQ(seen.back(), std::to_string(last) + ";" + std::to_string(last + 1) + ";" +
                               std::to_string(last + 2) + ";" + std::to_string(last + 3));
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

// One soft-wrapped line of a million "a" + U+0301 over a history deep enough to hold all of it.
// Re-wrapping it, and pushing its rows into the history, takes time linear in its length; when
// every new row scanned all of the line's marks this took hours, which ctest's timeout for this
// test turns into a failure.
TEST(ReflowScaling, ALongLineOfCombiningMarksRewrapsInLinearTime) {
    constexpr int kChars = 1'000'000;
    constexpr int kCols = 8;
    ot::Terminal t(kCols, 4, kChars / (kCols - 1) + 8);
    std::string chunk;
    for (int i = 0; i < 4000; ++i)
        chunk += "a\xCC\x81";
    for (int i = 0; i < kChars; i += 4000)
        t.write(chunk);
    t.resize(kCols + 1, 4);
    t.resize(kCols - 1, 4);
    const std::string row = t.lineText(0);
    EXPECT_EQ(row.size(), std::size_t(kCols - 1) * 3);
    EXPECT_EQ(row.substr(0, 3), "a\xCC\x81");
    EXPECT_EQ(t.historySize() + t.cursorY() + 1, (kChars + kCols - 2) / (kCols - 1));
}

} // namespace
