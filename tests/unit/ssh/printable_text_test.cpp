#include "core/printable_text.h"

#include <gtest/gtest.h>

using otterterm::withoutControlCharacters;

namespace {

TEST(PrintableTextTest, RemovesEveryControlCharacterAndKeepsTheText) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"\x1b]0;pwned\x07title", "]0;pwnedtitle"},
        {"a\x1b[2Jb\r\nc\td", "a[2Jbcd"},
        {std::string("nul\0del\x7f", 8), "nuldel"},
        {"c1 \xc2\x9b"
         "31m and \xc2\x85 gone",
         "c1 31m and  gone"},
        {"kept: \xc2\xa0 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xbe",
         "kept: \xc2\xa0 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\xbe"},
        {"cut at the end \xc2", "cut at the end \xc2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutControlCharacters(c.in), c.out) << c.in;
}

} // namespace
