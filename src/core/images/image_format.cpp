/*
 * Maps image formats to labels and extensions, picks a format from the leading signature bytes,
 * and makes file names and byte counts fit to show; each function stands alone and keeps no state.
 */
#include "core/images/image_format.h"

#include <cstdio>

namespace otterterm {

std::string_view imageFormatLabel(ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return "PNG";
    case ImageFormat::jpeg:
        return "JPEG";
    case ImageFormat::gif:
        return "GIF";
    case ImageFormat::webp:
        return "WebP";
    case ImageFormat::bmp:
        return "BMP";
    }
    return {};
}

std::string_view imageFormatExtension(ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return "png";
    case ImageFormat::jpeg:
        return "jpg";
    case ImageFormat::gif:
        return "gif";
    case ImageFormat::webp:
        return "webp";
    case ImageFormat::bmp:
        return "bmp";
    }
    return {};
}

std::optional<ImageFormat> sniffImageFormat(std::string_view bytes) {
    // Data shorter than offset plus signature never matches, so truncated input cannot read out of
    // range; e.g. 10 bytes starting "RIFF" fail the WEBP check at offset 8.
    auto at = [bytes](std::size_t offset, std::string_view signature) {
        return bytes.size() >= offset + signature.size() &&
               bytes.substr(offset, signature.size()) == signature;
    };
    if (at(0, "\x89PNG\r\n\x1a\n"))
        return ImageFormat::png;
    if (at(0, "\xFF\xD8\xFF"))
        return ImageFormat::jpeg;
    if (at(0, "GIF8"))
        return ImageFormat::gif;
    // RIFF is a general container; the form type at offset 8 is what marks WebP.
    if (at(0, "RIFF") && at(8, "WEBP"))
        return ImageFormat::webp;
    if (at(0, "BM"))
        return ImageFormat::bmp;
    return std::nullopt;
}

std::string sanitizeImageName(std::string_view name) {
    constexpr std::size_t kMaxLength = 64;
    if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // A character outside the kept set becomes one "_", however many UTF-8 bytes it has.
    std::string out;
    out.reserve(name.size());
    bool inCharacter = false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A continuation byte is skipped only inside a character that began with a lead byte (0xC0
        // and up), so "é" (C3 A9) gives one "_" while a stray continuation byte gives its own.
        if ((byte & 0xC0) == 0x80 && inCharacter)
            continue;
        inCharacter = byte >= 0xC0;
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '_' || c == '-';
        out.push_back(kept ? c : '_');
    }
    // When every character is a dot, nothing is left and the name falls back to "image".
    out.erase(0, out.find_first_not_of('.'));
    // The cut keeps the tail so the extension survives; all bytes are ASCII by now, so bytes equal
    // characters.
    if (out.size() > kMaxLength)
        out.erase(0, out.size() - kMaxLength);
    return out.empty() ? std::string("image") : out;
}

std::string imageDisplayName(const std::optional<std::string>& name, ImageFormat format) {
    if (name)
        return *name;
    return "image." + std::string(imageFormatExtension(format));
}

std::string formatByteSize(std::int64_t bytes) {
    constexpr std::int64_t kKiB = 1024;
    constexpr std::int64_t kMiB = 1024 * 1024;
    if (bytes < kKiB)
        return std::to_string(bytes) + " B";
    // One decimal place; e.g. 12595 bytes is 12595 / 1024 = 12.3, giving "12.3 KB".
    const bool mega = bytes >= kMiB;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", double(bytes) / double(mega ? kMiB : kKiB),
                  mega ? "MB" : "KB");
    return text;
}

} // namespace otterterm
