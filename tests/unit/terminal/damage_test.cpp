#include "core/terminal/terminal.h"

#include <gtest/gtest.h>
#include <string>

namespace ot = otterterm::terminal;

namespace {

// Damaged rows as a string, one character per row: 'x' damaged, '.' not.
std::string damageMap(const ot::Terminal& t) {
    std::string map;
    for (int y = 0; y < t.rows(); ++y)
        map += t.rowDamaged(y) ? 'x' : '.';
    return map;
}

struct DamageCase {
    const char* name;
    std::string setup; // written before the damage is cleared, on a 10x5 screen of five lines
    std::string input;
    std::string damaged;
    int scrolledUp;
};

class DamageTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTable, MarksTheRowsThatChanged) {
    const auto& c = GetParam();
    ot::Terminal t(10, 5);
    t.write("a\r\nb\r\nc\r\nd\r\ne" + c.setup);
    t.clearDamage();
    t.write(c.input);
    EXPECT_EQ(damageMap(t), c.damaged);
    EXPECT_EQ(t.damageScrolledUp(), c.scrolledUp);
}

const std::string E = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Operations, DamageTable,
    ::testing::Values(
        DamageCase{"nothing", "", "", ".....", 0},
        DamageCase{"cursor_moves_and_styles", "", E + "[2;3H" + E + "[1;31m" + E + "[?25l", ".....", 0},
        DamageCase{"text", E + "[3;1H", "hi", "..x..", 0},
        DamageCase{"text_wrapping_onto_the_next_row", E + "[2;8H", "abcdef", ".xx..", 0},
        DamageCase{"wide_character", E + "[2;1H", "\xe4\xb8\x80", ".x...", 0},
        DamageCase{"combining_mark_alone", E + "[1;2H", "\xcc\x81", "x....", 0},
        DamageCase{"line_feed_at_the_bottom_scrolls", "", "\n", "....x", 1},
        DamageCase{"three_line_feeds", "", "\n\n\n", "..xxx", 3},
        // The row written before the scroll moved up with its text.
        DamageCase{"text_then_scroll", E + "[2;1H", "hi" + E + "[5;1H\n", "x...x", 1},
        DamageCase{"more_scrolling_than_rows", "", std::string(7, '\n'), "xxxxx", 5},
        DamageCase{"scroll_up_sequence", "", E + "[2S", "...xx", 2},
        DamageCase{"line_feed_in_a_region", E + "[2;4r" + E + "[4;1H", "\n", ".xxx.", 0},
        DamageCase{"reverse_index_at_the_top", E + "[1;1H", E + "M", "xxxxx", 0},
        DamageCase{"erase_line", E + "[2;3H", E + "[K", ".x...", 0},
        DamageCase{"erase_below", E + "[3;1H", E + "[J", "..xxx", 0},
        DamageCase{"erase_above", E + "[2;1H", E + "[1J", "xx...", 0},
        DamageCase{"erase_display", "", E + "[2J", "xxxxx", 0},
        DamageCase{"insert_delete_erase_cells", E + "[4;1H", E + "[2@" + E + "[P" + E + "[X", "...x.", 0},
        DamageCase{"insert_lines", E + "[3;1H", E + "[L", "..xxx", 0},
        DamageCase{"delete_lines", E + "[2;1H", E + "[2M", ".xxxx", 0},
        DamageCase{"alternate_screen_and_back", "", E + "[?1049h" + E + "[?1049l", "xxxxx", 0},
        DamageCase{"screen_alignment_test", "", E + "#8", "xxxxx", 0},
        DamageCase{"full_reset", "", E + "c", "xxxxx", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Damage, ClearingForgetsRowsAndScroll) {
    ot::Terminal t(10, 3);
    t.write("a\r\nb\r\nc\r\nd");
    EXPECT_EQ(t.damageScrolledUp(), 1);
    t.clearDamage();
    EXPECT_EQ(damageMap(t), "...");
    EXPECT_EQ(t.damageScrolledUp(), 0);
}

TEST(Damage, ReadingDamagesNothing) {
    ot::Terminal t(10, 3);
    t.write("a\r\nb\xcc\x81\r\nc");
    t.clearDamage();
    ot::RowView row;
    for (int y = 0; y < 3; ++y) {
        t.readLine(y, row);
        (void)t.visibleRow(y);
        (void)t.visibleCombining(y);
        (void)t.lineText(y);
        (void)t.textCells(y);
    }
    (void)t.screenText();
    (void)t.bufferText();
    (void)t.textBetween(0, 0, 2, 1);
    EXPECT_EQ(damageMap(t), "...");
}

TEST(Damage, ResizeDamagesEveryRow) {
    ot::Terminal t(10, 3);
    t.clearDamage();
    t.resize(12, 4);
    EXPECT_EQ(damageMap(t), "xxxx");
    t.clearDamage();
    t.resize(12, 2);
    EXPECT_EQ(damageMap(t), "xx");
}

TEST(Damage, ChangesAreAnnounced) {
    ot::Terminal t(10, 3);
    int calls = 0;
    t.onChanged = [&] { ++calls; };
    t.write("x");
    t.resize(20, 3);
    t.clearScrollback();
    EXPECT_EQ(calls, 3);
}

} // namespace
