#include "core/images/image_format.h"

#include <gtest/gtest.h>

namespace otterterm {
namespace {

using namespace std::string_literals;

TEST(SniffImageFormat, KnowsEachSignatureAndNeedsAllOfIt) {
    struct Case {
        std::string bytes;
        std::optional<ImageFormat> format;
    };
    const Case cases[] = {
        {"\x89PNG\r\n\x1a\n rest"s, ImageFormat::png},
        {"\x89PNG\r\n\x1a"s, std::nullopt}, // one byte short
        {"\xFF\xD8\xFF\xE0"s, ImageFormat::jpeg},
        {"\xFF\xD8\xFF"s, ImageFormat::jpeg},
        {"\xFF\xD8"s, std::nullopt},
        {"GIF89a"s, ImageFormat::gif},
        {"GIF8"s, ImageFormat::gif},
        {"RIFF\x10\0\0\0WEBPVP8 "s, ImageFormat::webp},
        {"RIFF\x10\0\0\0WAVEfmt "s, std::nullopt}, // RIFF without WEBP at byte 8
        {"RIFF\x10\0\0\0WEB"s, std::nullopt},
        {"BM\x36\0"s, ImageFormat::bmp},
        {"B"s, std::nullopt},
        {""s, std::nullopt},
        {"%PDF-1.7"s, std::nullopt},
        {"\x89PNG\r\n\x1a\x0b"s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sniffImageFormat(c.bytes), c.format) << c.bytes.size() << " bytes";
}

TEST(ImageFormatNames, LabelsExtensionsAndDisplayNames) {
    struct Case {
        ImageFormat format;
        const char* label;
        const char* extension;
    };
    const Case cases[] = {
        {ImageFormat::png, "PNG", "png"}, {ImageFormat::jpeg, "JPEG", "jpg"},
        {ImageFormat::gif, "GIF", "gif"}, {ImageFormat::webp, "WebP", "webp"},
        {ImageFormat::bmp, "BMP", "bmp"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imageFormatLabel(c.format), c.label);
        EXPECT_EQ(imageFormatExtension(c.format), c.extension);
        EXPECT_EQ(imageDisplayName(std::nullopt, c.format), "image."s + c.extension);
        EXPECT_EQ(imageDisplayName("cat.png"s, c.format), "cat.png");
    }
}

TEST(SanitizeImageName, KeepsASafeLastPathPiece) {
    const std::string hundred = std::string(36, 'a') + std::string(60, 'b') + ".png";
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"cat.png", "cat.png"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\me\\photo.jpg", "photo.jpg"},
        {"dir/", "image"},
        {"...", "image"},
        {"", "image"},
        {"..hidden.png", "hidden.png"},
        {"my photo (1).png", "my_photo__1_.png"},
        {"caf\u00e9.png", "caf_.png"},        // one "_" for a two-byte character
        {"\U0001F431.gif", "_.gif"},          // and for a four-byte one
        {"a\x1b]0;x\x07.png", "a__0_x_.png"}, // control characters
        {".\u00e9x", "_x"},                   // leading dots go before replacing is judged
        {hundred, hundred.substr(hundred.size() - 64)},
        {std::string(64, 'z'), std::string(64, 'z')},
        {"name_with-dash.v2.tar.gz", "name_with-dash.v2.tar.gz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizeImageName(c.name), c.expected) << c.name;
}

TEST(FormatByteSize, PicksTheUnitAndRoundsToOneDecimal) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 B"},          {512, "512 B"},      {1023, "1023 B"},
        {1024, "1.0 KB"},    {12595, "12.3 KB"},  {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {8388608, "8.0 MB"}, {25165824, "24.0 MB"},
        {1572864, "1.5 MB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatByteSize(c.bytes), c.text) << c.bytes;
}

} // namespace
} // namespace otterterm
