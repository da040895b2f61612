#include "core/utf8_decoder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using otterterm::Utf8StreamDecoder;

namespace {

const std::string R = "\xEF\xBF\xBD";

TEST(Utf8StreamDecoder, ReplacesMalformedInput) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\xA6\xA6", "\xF0\x9F\xA6\xA6"},
        {"a\xFFz", "a" + R + "z"},
        {"\xC0\xAF", R + R},                 // overlong
        {"\xED\xA0\x80", R + R + R},         // surrogate
        {"\xE4\xB8x", R + "x"},              // truncated then ASCII
        {"\xF4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
        {"\x80\x80", R + R},                 // stray continuations
    };
    for (const auto& c : cases) {
        Utf8StreamDecoder d;
        EXPECT_EQ(d.decode(c.in) + d.flush(), c.out) << c.in;
    }
}

// ASCII runs are scanned a word at a time: a non-ASCII byte must be seen at every offset.
TEST(Utf8StreamDecoder, FindsNonAsciiAnywhereInLongAsciiRuns) {
    const std::string ascii = "0123456789abcdefghijklmnopqrstu";
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        Utf8StreamDecoder d;
        const std::string valid = ascii.substr(0, at) + "\xC3\xA9" + ascii.substr(at);
        EXPECT_EQ(d.decode(valid), valid) << "at " << at;
        const std::string broken = ascii.substr(0, at) + "\xFF" + ascii.substr(at);
        EXPECT_EQ(d.decode(broken), ascii.substr(0, at) + R + ascii.substr(at)) << "at " << at;
    }
}

TEST(Utf8StreamDecoder, KeepsSequencesSplitBetweenChunks) {
    const std::string text = "x\xE4\xB8\xAD\xF0\x9F\xA6\xA6y\xC3\xA9";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8StreamDecoder d;
        std::string out = d.decode(text.substr(0, cut));
        out += d.decode(text.substr(cut));
        EXPECT_EQ(out, text) << "cut at " << cut;
    }
    Utf8StreamDecoder d;
    EXPECT_EQ(d.decode("ab\xE4\xB8"), "ab");
    EXPECT_EQ(d.flush(), R);
}

} // namespace
