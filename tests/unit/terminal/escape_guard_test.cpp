/*
 * Checks EscapeGuard, a filter on remote output that drops DCS sequences, lets OSC and CSI
 * through, and cuts any OSC body longer than a cap counted in UTF-16 units. A cut OSC is closed
 * with BEL, and an optional callback fires once per cut. Each table case runs its input whole and
 * then one byte per call, so state carried between chunks must give the same output. Further tests
 * pin the cap boundary, the dropping state after a cut, and four-byte characters. The last suite
 * feeds the guard's output to the real Parser through EngineView, to check that no DCS ever starts
 * and no OSC body passes the cap.
 */
#include "core/escape_guard.h"
#include "core/terminal/parser.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using otterterm::EscapeGuard;

namespace {

// One table row. The name becomes the test's suffix, and expected is the whole output of filter
// for input.
struct GuardCase {
    const char* name;
    std::string input;
    std::string expected;
};

class GuardTable : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GuardTable, FiltersWholeAndByteByByte) {
    const GuardCase& c = GetParam();
    EscapeGuard whole;
    EXPECT_EQ(whole.filter(c.input), c.expected);
    // A sequence split anywhere gives the same output.
    EscapeGuard split;
    // The per-byte outputs are joined, so a sequence held back across calls must appear in out
    // exactly once.
    std::string out;
    for (char ch : c.input)
        out += split.filter(std::string(1, ch));
    EXPECT_EQ(out, c.expected);
}

// Among the cases: ESC ESC collapses to one ESC. Inside a DCS, ESC followed by anything but a
// backslash keeps the DCS going. An unterminated DCS swallows everything after it. An OSC broken
// by ESC P is closed with ESC \, and the DCS after it is dropped up to its BEL. UTF-8 encoded C1
// codes such as C2 90 are printable text, not controls.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardTable,
    ::testing::Values(GuardCase{"plain", "hello world\r\n", "hello world\r\n"}, GuardCase{"empty", "", ""},
                      GuardCase{"dcs_st", "\x1bPq#0;2;0;0;0\x1b\\x", "x"},
                      GuardCase{"dcs_bel", "\x1bP+q544e\x07y", "y"},
                      GuardCase{"dcs_double_esc", "\x1bPab\x1b\x1b\\z", "z"},
                      GuardCase{"dcs_esc_other_stays_in_dcs", "\x1bPab\x1bxcd\x07k", "k"},
                      GuardCase{"dcs_unterminated_swallows", "\x1bPabc more output", ""},
                      GuardCase{"title_bel", "\x1b]0;my title\x07", "\x1b]0;my title\x07"},
                      GuardCase{"title_st", "\x1b]0;my title\x1b\\", "\x1b]0;my title\x1b\\"},
                      GuardCase{"csi_passes", "\x1b[31mred\x1b[0m", "\x1b[31mred\x1b[0m"},
                      GuardCase{"esc_esc", "\x1b\x1b[1m", "\x1b[1m"},
                      GuardCase{"osc_esc_other", "\x1b]2;a\x1bxrest", "\x1b]2;a\x1bxrest"},
                      GuardCase{"osc_ended_by_a_dcs", "\x1b]2;a\x1bPq\x07rest", "\x1b]2;a\x1b\\rest"},
                      GuardCase{"c1_are_text", "\xc2\x90q\xc2\x9d", "\xc2\x90q\xc2\x9d"},
                      GuardCase{"utf8_in_osc", "\x1b]1337;名前🦦\x07", "\x1b]1337;名前🦦\x07"}),
    [](const auto& info) { return std::string(info.param.name); });

// A lone ESC at the end of a chunk is withheld because what follows decides its meaning; the next
// chunk emits it in front of the OSC.
TEST(EscapeGuard, TrailingEscIsHeldForTheNextChunk) {
    EscapeGuard g;
    EXPECT_EQ(g.filter("ab\x1b"), "ab");
    EXPECT_EQ(g.filter("]0;t\x07"), "\x1b]0;t\x07");
}

// The cap counts UTF-16 code units: a body exactly at the cap passes whole, one more is cut.
TEST(EscapeGuard, CapBoundaryAndOverflowNotice) {
    constexpr std::size_t cap = EscapeGuard::kDefaultOscCap;
    int notices = 0;
    EscapeGuard g(cap, [&] { ++notices; });
    std::string body(cap, 'A');
    EXPECT_EQ(g.filter("\x1b]" + body + "\x07"), "\x1b]" + body + "\x07");
    EXPECT_EQ(notices, 0);

    std::string out = g.filter("\x1b]" + body + "B\x1b\\after");
    EXPECT_EQ(out, "\x1b]" + body + "\x07" + "after");
    EXPECT_EQ(notices, 1);
}

TEST(EscapeGuard, OverflowAcrossChunksDropsRestAndResetsOnNewOsc) {
    int notices = 0;
    // With a cap of 5, "12" and "345" fill it and "6789" is dropped. The BEL ending the overflowed
    // OSC is dropped too, since a BEL was already emitted at the cut. The next OSC "ab" starts a
    // fresh count, so there is one notice in all.
    EscapeGuard g(5, [&] { ++notices; });
    std::string out = g.filter("\x1b]12");
    out += g.filter("345");
    out += g.filter("6789");
    out += g.filter("\x07tail\x1b]ab\x07");
    EXPECT_EQ(out, "\x1b]12345\x07tail\x1b]ab\x07");
    EXPECT_EQ(notices, 1);
}

TEST(EscapeGuard, EscNotFollowedByBackslashEndsDropping) {
    EscapeGuard g(3);
    // The ESC after the overflow is dropped too; "x" flows as text again.
    EXPECT_EQ(g.filter("\x1b]abcdef\x1bxyz"), "\x1b]abc\x07xyz");
}

TEST(EscapeGuard, FourByteCharactersCountTwo) {
    int notices = 0;
    EscapeGuard g(4, [&] { ++notices; });
    // "🦦" is two UTF-16 units: two of them fill a cap of 4 exactly.
    EXPECT_EQ(g.filter("\x1b]🦦🦦\x07"), "\x1b]🦦🦦\x07");
    EXPECT_EQ(notices, 0);
    // "a" + "🦦" = 3 units, the next "🦦" would make 5: it is cut whole.
    EXPECT_EQ(g.filter("\x1b]a🦦🦦\x07"), "\x1b]a🦦\x07");
    EXPECT_EQ(notices, 1);
}

// What the terminal makes of the guard's output: no DCS may start and no OSC body may pass the
// cap, however the remote side nests or breaks off its sequences.
class EngineView : public otterterm::terminal::ParserHandler {
public:
    int dcsCount = 0;
    std::vector<std::size_t> oscLengths; // in UTF-16 units, as the guard counts

    void printAscii(const char*, std::size_t) override {}
    void print(char32_t) override {}
    void execute(std::uint8_t) override {}
    void escDispatch(char, char) override {}
    void csiDispatch(const otterterm::terminal::CsiParams&, char) override {}
    void dcsEntered() override { ++dcsCount; }
    // Each OSC body is recorded in the same units the guard uses for its cap.
    void oscDispatch(std::string_view body, bool) override {
        std::size_t units = 0;
        for (unsigned char c : body)
            units += (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
        oscLengths.push_back(units);
    }
};

struct HostileCase {
    const char* name;
    std::string input;
};

class GuardKeepsTheEngineSafe : public ::testing::TestWithParam<HostileCase> {};

constexpr std::size_t kCap = 8;

TEST_P(GuardKeepsTheEngineSafe, NoDcsAndNoOscBodyAboveTheCap) {
    // Each input runs whole and then byte by byte, with a fresh guard each time.
    for (bool byteByByte : {false, true}) {
        EscapeGuard guard(kCap);
        std::string out;
        if (byteByByte) {
            for (char ch : GetParam().input)
                out += guard.filter(std::string(1, ch));
        } else {
            out = guard.filter(GetParam().input);
        }
        EngineView engine;
        otterterm::terminal::Parser(engine).feed(out + "\x1b\\");
        EXPECT_EQ(engine.dcsCount, 0) << testing::PrintToString(out);
        for (std::size_t length : engine.oscLengths)
            EXPECT_LE(length, kCap) << testing::PrintToString(out);
    }
}

// Twenty-four 'A's, three times the cap, so every OSC built from it overflows.
const std::string kLong(3 * kCap, 'A');

// Each input tries to slip a DCS or an over-long OSC past the guard. They interrupt an OSC, double
// an ESC, or put C0 controls or DEL between ESC and its final byte. The last adds a four-byte and
// a two-byte character after twenty ASCII letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardKeepsTheEngineSafe,
    ::testing::Values(HostileCase{"plain_long_osc", "\x1b]" + kLong + "\x07"},
                      HostileCase{"osc_broken_by_a_new_osc", "\x1b]x\x1b]" + kLong + "\x07"},
                      HostileCase{"osc_broken_by_a_dcs", "\x1b]x\x1bP" + kLong + "\x1b\\"},
                      HostileCase{"osc_esc_esc_then_dcs", "\x1b]x\x1b\x1bPq\x1b\\"},
                      HostileCase{"osc_broken_by_a_dcs_then_text", "\x1b]x\x1bPq\x1b\\" + kLong + "\x07"},
                      HostileCase{"osc_broken_by_a_dcs_bel_then_text", "\x1b]x\x1bPq\x07" + kLong + "\x07"},
                      HostileCase{"esc_esc_control_then_dcs", "\x1b\x1b\bPq\x07P"},
                      HostileCase{"esc_esc_then_dcs", "\x1b\x1bPq\x07P"},
                      HostileCase{"osc_cancelled_then_osc", "\x1b]x\x18\x1b]" + kLong + "\x07"},
                      HostileCase{"osc_substituted_then_text", "\x1b]x\x1a" + kLong + "\x1b]" + kLong},
                      HostileCase{"overflow_then_new_osc", "\x1b]" + kLong + "\x1b]" + kLong + "\x07"},
                      HostileCase{"overflow_then_dcs", "\x1b]" + kLong + "\x1bP" + kLong},
                      HostileCase{"overflow_then_esc_esc_osc", "\x1b]" + kLong + "\x1b\x1b]" + kLong},
                      HostileCase{"apc_then_osc", "\x1b_x\x1b]" + kLong + "\x07"},
                      HostileCase{"csi_then_dcs", "\x1b[1\x1bPq" + kLong},
                      HostileCase{"control_inside_escape_then_dcs", "\x1b\x08Pq" + kLong},
                      HostileCase{"control_inside_escape_then_osc", "\x1b\r]" + kLong + "\x07"},
                      HostileCase{"del_inside_escape_then_dcs", "\x1b\x7fPq" + kLong},
                      HostileCase{"del_inside_escape_then_osc", "\x1b\x7f]" + kLong + "\x07"},
                      HostileCase{"wide_characters",
                                  "\x1b]" + std::string(20, 'a') + "\xF0\x9F\xA6\xA6\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
