#include "core/images/inline_image_protocol.h"
#include "core/keygen/pem.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace otterterm {
namespace {

using namespace std::string_literals;

const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

std::string base64(std::string_view bytes) {
    return keygen::base64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The body split at every ';' as the terminal hands it over: views into one buffer.
std::vector<std::string_view> argumentsOf(const std::string& body) {
    std::vector<std::string_view> args;
    std::string_view rest = body;
    while (true) {
        const auto semi = rest.find(';');
        args.push_back(rest.substr(0, semi));
        if (semi == std::string_view::npos)
            return args;
        rest.remove_prefix(semi + 1);
    }
}

std::optional<InlineImagePayload> parse(const std::string& body, std::string_view code = "1337") {
    return parseOsc1337(code, argumentsOf(body));
}

TEST(DecodeStrictBase64, AcceptsTheStandardAlphabetOnly) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"", ""s},
        {"Zg==", "f"s},
        {"Zm8=", "fo"s},
        {"Zm9v", "foo"s},
        {"Zg", "f"s}, // padding may be left out
        {"Zm8", "fo"s},
        {"+/+/", "\xfb\xff\xbf"s},
        {"Z", std::nullopt},
        {"Zm9vZ", std::nullopt},
        {"Zg=", std::nullopt},
        {"Z===", std::nullopt},
        {"Zg==Zg==", std::nullopt}, // padding only at the end
        {"Zm9v\nZm9v", std::nullopt},
        {"Zm 9v", std::nullopt},
        {"Zm9-", std::nullopt}, // URL-safe alphabet
        {"Zm9_", std::nullopt},
        {"Zm9\xc3\xa9", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeStrictBase64(c.text), c.bytes) << c.text;
}

TEST(ParseOsc1337, ReadsTheFileAndItsName) {
    struct Case {
        const char* what;
        std::string body;
        std::optional<std::string> name; // when the sequence is accepted
    };
    const std::string data = base64(kPng);
    const Case cases[] = {
        {"name in Base64", "File=name=" + base64("cat.png") + ";size=20;inline=1:" + data, "cat.png"s},
        {"no name", "File=size=20;inline=1:" + data, std::nullopt},
        {"empty name", "File=name=;inline=1:" + data, std::nullopt},
        {"name not Base64", "File=name=my cat.png:" + data, "my cat.png"s},
        {"name Base64 of bytes that are not UTF-8", "File=name=" + base64("\xff\xfe") + ":" + data,
         base64("\xff\xfe")},
        {"key in capitals, last one wins",
         "File=Name=" + base64("a.png") + ";NAME=" + base64("b.png") + ":" + data, "b.png"s},
        {"pieces without a key are skipped", "File=;=x;inline;name=" + base64("c.gif") + ":" + data,
         "c.gif"s},
        {"name with the line feed basename prints", "File=name=" + base64("cat.png\n") + ":" + data,
         "cat.png"s},
        {"name of only a line feed", "File=name=" + base64("\n") + ":" + data, base64("\n")},
        {"UTF-8 name", "File=name=" + base64("k\u00e4tzchen.png") + ":" + data, "k\u00e4tzchen.png"s},
        {"white space around the data", "File=inline=1: \t" + data + "\r\n ", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto payload = parse(c.body);
        ASSERT_TRUE(payload) << c.what;
        EXPECT_EQ(payload->bytes, kPng) << c.what;
        EXPECT_EQ(payload->name, c.name) << c.what;
    }
}

TEST(ParseOsc1337, IgnoresEverythingElse) {
    const std::string data = base64(kPng);
    struct Case {
        const char* what;
        std::string code;
        std::string body;
    };
    const Case cases[] = {
        {"other code", "1338", "File=inline=1:" + data},
        {"code with a suffix", "13370", "File=inline=1:" + data},
        {"other 1337 command", "1337", "SetMark"},
        {"other 1337 command with a colon", "1337", "SetUserVar=x:" + data},
        {"header in lower case", "1337", "file=inline=1:" + data},
        {"no colon", "1337", "File=inline=1" + data},
        {"empty data", "1337", "File=inline=1:"},
        {"only white space", "1337", "File=inline=1:  \r\n"},
        {"bad Base64", "1337", "File=inline=1:" + data.substr(0, 8) + "*" + data.substr(9)},
        {"Base64 with a line break inside", "1337",
         "File=inline=1:" + data.substr(0, 8) + "\n" + data.substr(8)},
        {"data decoding to nothing", "1337", "File=inline=1:=="},
        {"colon in the data", "1337", "File=inline=1:" + data.substr(0, 8) + ":" + data.substr(8)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(parse(c.body, c.code)) << c.what;
    EXPECT_FALSE(parseOsc1337("1337", {}));
}

TEST(ParseOsc1337, ArgumentsThatAreNotViewsOfOneBodyAreJoinedToo) {
    const std::string name = "name=" + base64("d.png");
    const std::string data = "inline=1:" + base64(kPng);
    const std::vector<std::string_view> separate = {"File=size=20", name, data};
    const auto payload = parseOsc1337("1337", separate);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->name, "d.png");
    EXPECT_EQ(payload->bytes, kPng);
}

TEST(ParseOsc1337, TakesUpToEightMebibytes) {
    constexpr std::size_t kLimit = 8 * 1024 * 1024;
    struct Case {
        std::size_t size;
        bool padded;
        bool accepted;
    };
    // The limit is 3 × 2796202 + 2, so its padded Base64 ends in one "=".
    const Case cases[] = {
        {kLimit, true, true},      {kLimit, false, true},      {kLimit - 1, true, true},
        {kLimit + 1, true, false}, // a whole group more, no padding
        {kLimit + 2, true, false}, {kLimit + 2, false, false}, {1, true, true},
    };
    for (const Case& c : cases) {
        std::string file = kPng;
        file.resize(c.size, 'x');
        std::string data = base64(file);
        if (!c.padded)
            data.erase(data.find_last_not_of('=') + 1);
        const auto payload = parse("File=inline=1:" + data);
        EXPECT_EQ(payload.has_value(), c.accepted) << c.size << (c.padded ? " padded" : " unpadded");
        if (payload) {
            EXPECT_EQ(payload->bytes, file);
        }
    }
}

TEST(ReadPrivateOsc, SortsSequencesIntoImagesDropsAndNothing) {
    const auto image = readPrivateOsc(
        "1337", argumentsOf("File=name=" + base64("../../x/cat photo.png") + ":" + base64(kPng)));
    const auto* received = std::get_if<ReceivedImage>(&image);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->bytes, kPng);
    EXPECT_EQ(received->format, ImageFormat::png);
    EXPECT_EQ(received->name, "cat_photo.png");

    const auto unnamed = readPrivateOsc("1337", argumentsOf("File=:" + base64("GIF89a....")));
    ASSERT_TRUE(std::holds_alternative<ReceivedImage>(unnamed));
    EXPECT_EQ(std::get<ReceivedImage>(unnamed).format, ImageFormat::gif);
    EXPECT_EQ(std::get<ReceivedImage>(unnamed).name, std::nullopt);

    EXPECT_TRUE(std::holds_alternative<UnsupportedImage>(
        readPrivateOsc("1337", argumentsOf("File=name=" + base64("notes.txt") + ":" + base64("hello\n")))));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readPrivateOsc("1337", argumentsOf("File=:%%%%"))));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(readPrivateOsc("7", argumentsOf("file://host/dir"))));
}

TEST(ImageNotices, ExactTexts) {
    EXPECT_EQ(
        imageReceivedNotice("cat.png", ImageFormat::png, 12595),
        "\r\n\x1b[36m\u25A3 cat.png \u2014 PNG, 12.3 KB \u00B7 open it from the image bar below\x1b[0m\r\n");
    EXPECT_EQ(imageDroppedNotice("unsupported format"),
              "\r\n\x1b[33m[image dropped: unsupported format]\x1b[0m\r\n");
}

} // namespace
} // namespace otterterm
