// The parser on its own: a recording handler writes down what it was told, one line per call, so
// a case shows exactly what the parser saw and nothing of what a screen would make of it.
#include "core/terminal/parser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ot = otterterm::terminal;

namespace {

class Recorder : public ot::ParserHandler {
public:
    std::vector<std::string> events;

    void printAscii(const char* text, std::size_t length) override {
        // Runs may arrive in pieces when the input is split; they are joined here.
        if (!events.empty() && events.back().starts_with("text "))
            events.back().append(text, length);
        else
            events.push_back("text " + std::string(text, length));
    }
    void print(char32_t cp) override { events.push_back("char U+" + hex(cp)); }
    void execute(std::uint8_t control) override { events.push_back("c0 " + hex(control)); }
    void escDispatch(char intermediate, char final) override {
        events.push_back(std::string("esc ") + (intermediate ? std::string(1, intermediate) : "") + final);
    }
    void csiDispatch(const ot::CsiParams& p, char final) override {
        std::string e = "csi ";
        if (p.prefix)
            e += p.prefix;
        for (int i = 0; i < p.count; ++i) {
            if (i)
                e += p.isSub(i) ? ":" : ";";
            if (p.raw(i) >= 0)
                e += std::to_string(p.raw(i));
        }
        if (p.intermediate)
            e += p.intermediate;
        events.push_back(e + final);
    }
    void dcsEntered() override { events.push_back("dcs"); }
    void oscDispatch(std::string_view body, bool bel) override {
        events.push_back("osc " + std::string(body) + (bel ? " (bel)" : " (st)"));
    }

private:
    static std::string hex(std::uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X", v);
        return buf;
    }
};

struct ParserCase {
    const char* name;
    std::string input;
    std::vector<std::string> events;
};

class ParserTable : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ParserTable, ReportsWhatItSaw) {
    const ParserCase& c = GetParam();
    Recorder whole;
    ot::Parser(whole).feed(c.input);
    EXPECT_EQ(whole.events, c.events);
}

// With plenty of input after it, a sequence is read in larger steps; it must read the same.
TEST_P(ParserTable, WithTextAfter) {
    const ParserCase& c = GetParam();
    const std::string after(40, 'z');
    std::vector<std::string> expected = c.events;
    if (!expected.empty() && expected.back().starts_with("text "))
        expected.back() += after;
    else
        expected.push_back("text " + after);
    Recorder whole;
    ot::Parser(whole).feed(c.input + after);
    EXPECT_EQ(whole.events, expected);
}

// Split anywhere, the input is reported the same.
TEST_P(ParserTable, ByteByByte) {
    const ParserCase& c = GetParam();
    Recorder split;
    ot::Parser parser(split);
    for (char ch : c.input)
        parser.feed(std::string_view(&ch, 1));
    EXPECT_EQ(split.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ParserTable,
    ::testing::Values(
        ParserCase{
            "text_and_controls", "ab\r\ncd\x07", {"text ab", "c0 000D", "c0 000A", "text cd", "c0 0007"}},
        ParserCase{
            "utf8", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\xA6\xA6", {"char U+00E9", "char U+4E2D", "char U+1F9A6"}},
        ParserCase{"invalid_utf8", "\xFF\xC3(", {"char U+FFFD", "char U+FFFD", "text ("}},
        ParserCase{"utf8_surrogate_overlong_and_too_large_rejected",
                   "\xE4\xB8\xAD\xED\xA0\x80\xE0\x80\x80\xF4\x90\x80\x80\xF0\x9F\xA6\xA6",
                   // One replacement per byte that cannot go on: three, three and four.
                   {"char U+4E2D", "char U+FFFD", "char U+FFFD", "char U+FFFD", "char U+FFFD", "char U+FFFD",
                    "char U+FFFD", "char U+FFFD", "char U+FFFD", "char U+FFFD", "char U+FFFD",
                    "char U+1F9A6"}},
        ParserCase{"c1_in_utf8_dropped",
                   "\xC2\x9B"
                   "1m",
                   {"text 1m"}},
        ParserCase{"esc",
                   "\x1b"
                   "7\x1b(0\x1b#8",
                   {"esc 7", "esc (0", "esc #8"}},
        ParserCase{"csi_params", "\x1b[1;;31m\x1b[H", {"csi 1;;31m", "csi H"}},
        ParserCase{"csi_private_and_intermediate",
                   "\x1b[?1049h\x1b[?2026$p\x1b[5 q",
                   {"csi ?1049h", "csi ?2026$p", "csi 5 q"}},
        ParserCase{"csi_subparameters", "\x1b[38:2::1:2:3m", {"csi 38:2::1:2:3m"}},
        ParserCase{"csi_long_list",
                   "\x1b[1;38;2;10;200;3;48;5;7;4:3;;0009m",
                   {"csi 1;38;2;10;200;3;48;5;7;4:3;;9m"}},
        ParserCase{"csi_list_past_32_bytes",
                   "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15m",
                   {"csi 1;2;3;4;5;6;7;8;9;10;11;12;13;14;15m"}},
        ParserCase{"csi_five_digits", "\x1b[1;12345;2m", {"csi 1;12345;2m"}},
        ParserCase{"csi_no_parameters", "\x1b[m\x1b[;m", {"csi m", "csi ;m"}},
        ParserCase{"csi_marker_after_parameters", "\x1b[1;2>3mx", {"text x"}},
        ParserCase{"csi_control_inside_runs_first", "\x1b[2\r;3H", {"c0 000D", "csi 2;3H"}},
        ParserCase{"csi_marker_late_is_ignored", "\x1b[1?hx", {"text x"}},
        ParserCase{"csi_huge_parameter_saturates", "\x1b[99999999999A", {"csi 999999A"}},
        ParserCase{"can_aborts", "\x1b[31\x18x", {"text x"}},
        ParserCase{
            "osc_bel_and_st", "\x1b]0;t\x07\x1b]7;u\x1b\\", {"osc 0;t (bel)", "osc 7;u (st)", "esc \\"}},
        ParserCase{"osc_ended_by_other_escape", "\x1b]2;a\x1b[m", {"osc 2;a (st)", "csi m"}},
        ParserCase{"osc_controls_dropped", "\x1b]2;a\tb\x07", {"osc 2;ab (bel)"}},
        ParserCase{"osc_utf8_body", "\x1b]2;\xC3\xA9\x07", {"osc 2;\xC3\xA9 (bel)"}},
        ParserCase{"dcs_apc_pm_sos_dropped",
                   "\x1bPq#0\x1b\\a\x1b_x\x1b\\b\x1b^y\x1b\\c\x1bXz\x1b\\d",
                   {"dcs", "esc \\", "text a", "esc \\", "text b", "esc \\", "text c", "esc \\", "text d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Parser, ParametersPastTheLimitAreDropped) {
    Recorder r;
    std::string many = "\x1b[";
    for (int i = 0; i < ot::CsiParams::kMax + 5; ++i)
        many += std::to_string(i) + ";";
    ot::Parser(r).feed(many + "m");
    ASSERT_EQ(r.events.size(), 1u);
    std::string expected = "csi ";
    for (int i = 0; i < ot::CsiParams::kMax; ++i)
        expected += (i ? ";" : "") + std::to_string(i);
    EXPECT_EQ(r.events[0], expected + "m");
}

} // namespace
