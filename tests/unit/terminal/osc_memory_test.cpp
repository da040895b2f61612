// What a 12 MB OSC costs the terminal, counted by this program's own operator new: the body's
// buffer, and nothing near its size on top when the sequence ends, whatever shape the body has.
// A program of its own because it replaces the global allocator.
#include "core/terminal/terminal.h"
#include "counted_allocations.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

using otterterm::test::g_liveBytes;
using otterterm::test::g_peakBytes;

namespace {

namespace ot = otterterm::terminal;

constexpr std::size_t kBody = 12 * 1048576;
constexpr std::size_t kFewMiB = 4 * 1048576;

struct OscShape {
    const char* name;
    std::string code;
    std::string piece; // repeated to fill the body
};

class HugeOsc : public ::testing::TestWithParam<OscShape> {};

TEST_P(HugeOsc, CostsTheBodyAndLittleMore) {
    const OscShape& shape = GetParam();
    ot::Terminal t(80, 24);
    std::size_t arguments = 0;
    t.onPrivateOsc = [&](std::string_view, const std::vector<std::string_view>& args) {
        arguments = args.size();
    };
    std::string chunk;
    while (chunk.size() < 65536)
        chunk += shape.piece;
    const std::size_t base = g_liveBytes;
    g_peakBytes = g_liveBytes;
    t.write("\x1b]" + shape.code);
    std::size_t sent = 0;
    for (; sent < kBody; sent += chunk.size())
        t.write(chunk);
    const std::size_t beforeEnd = g_liveBytes;
    g_peakBytes = g_liveBytes;
    t.write("\x07");
    const std::size_t atEnd = g_peakBytes - beforeEnd;
    std::printf("%s: %.1f MiB held for a %.1f MiB body, %.2f MiB more at its end\n", shape.name,
                double(beforeEnd - base) / 1048576.0, double(sent) / 1048576.0, double(atEnd) / 1048576.0);
    // While it arrives the terminal holds the body in one growing buffer.
    EXPECT_LE(beforeEnd - base, sent + sent / 2 + kFewMiB);
    // Ending it, the terminal splits, answers or hands it on without building anything near its size.
    EXPECT_LE(atEnd, kFewMiB) << "bytes allocated at the end of the sequence";
    EXPECT_LE(arguments, ot::Terminal::kMaxOscArguments);
    EXPECT_EQ(t.lineText(0), "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, HugeOsc,
                         ::testing::Values(OscShape{"title_of_semicolons", "2;", ";"},
                                           OscShape{"private_of_semicolons", "1337;", ";"},
                                           OscShape{"private_of_short_arguments", "1337;", "a;"},
                                           OscShape{"colour_queries", "10;", "?;"},
                                           OscShape{"unknown_code", "9999;", "x;y;"},
                                           OscShape{"one_long_argument", "1337;", "A"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
