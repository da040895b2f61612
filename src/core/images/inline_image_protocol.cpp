/*
 * Turns an OSC 1337 "File=" sequence into image bytes and an optional name. The argument pieces
 * are rejoined into one body, which is split at its first colon into a header and Base64 data. The
 * data size is checked against the limit before and after strict decoding, and the name parameter
 * is decoded on its own. readPrivateOsc then sniffs the format and sanitises the name, and the
 * notice functions build the coloured status lines for kept and dropped images.
 */
#include "core/images/inline_image_protocol.h"

#include "core/status_line.h"
#include "core/utf8_decoder.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace otterterm {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    // The reverse search cannot return npos here, because a non-space character was already found.
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// The body after "1337;". The terminal cuts the arguments out of one body, so normally they sit
// back to back with one ';' between them and the body is their span: an 11 MiB image is not copied.
std::string_view joinedArguments(const std::vector<std::string_view>& args, std::string& storage) {
    bool contiguous = true;
    for (std::size_t i = 1; i < args.size() && contiguous; ++i) {
        const char* end = args[i - 1].data() + args[i - 1].size();
        // Reads the byte just past the previous piece; in a single buffer that byte is the ';' the
        // pieces were split at.
        contiguous = args[i].data() == end + 1 && *end == ';';
    }
    if (contiguous) {
        const char* begin = args.front().data();
        // The span runs from the first piece's start to the last piece's end and so covers the
        // separators between them.
        return {begin, std::size_t(args.back().data() + args.back().size() - begin)};
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i)
            storage.push_back(';');
        storage.append(args[i]);
    }
    return storage;
}

// The "name" parameter of "key=value;key=value" (keys case-insensitive, the last one wins).
std::optional<std::string_view> nameParameter(std::string_view parameters) {
    std::optional<std::string_view> name;
    while (true) {
        const auto semi = parameters.find(';');
        const std::string_view piece = parameters.substr(0, semi);
        const auto equals = piece.find('=');
        // A piece with no "=" or an empty key is skipped, and the loop still goes on to the pieces
        // after it.
        if (equals != std::string_view::npos && equals > 0) {
            const std::string_view key = piece.substr(0, equals);
            // Only the key's characters are lower-cased, so "NAME" and "Name" both match the
            // literal "name".
            if (key.size() == 4 && std::equal(key.begin(), key.end(), "name", [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == b;
                }))
                name = piece.substr(equals + 1);
        }
        if (semi == std::string_view::npos)
            return name;
        parameters.remove_prefix(semi + 1);
    }
}

// The name is Base64 of UTF-8 text; when it is not, the parameter is taken as it stands.
std::optional<std::string> decodeName(std::optional<std::string_view> parameter) {
    if (!parameter || parameter->empty())
        return std::nullopt;
    // A parameter that is not Base64, such as "cat.png" with its '.', is returned unchanged.
    const std::optional<std::string> bytes = decodeStrictBase64(*parameter);
    if (!bytes || bytes->empty())
        return std::string(*parameter);
    Utf8StreamDecoder decoder;
    std::string text = decoder.decode(*bytes) + decoder.flush();
    // When decoding changes the bytes, they are not taken as UTF-8 text, and the raw parameter is
    // kept instead.
    if (text != *bytes)
        return std::string(*parameter);
    // `basename "$f" | base64` encodes the line feed basename ends its output with.
    text.erase(text.find_last_not_of("\r\n") + 1);
    // A name made only of line breaks falls back to the raw parameter rather than becoming empty.
    if (text.empty())
        return std::string(*parameter);
    return text;
}

} // namespace

std::optional<std::string> decodeStrictBase64(std::string_view text) {
    // Built once on the first call: each alphabet character maps to its 6-bit value, and every
    // other byte maps to -1 so the check below catches it.
    static const std::array<std::int8_t, 256> values = [] {
        std::array<std::int8_t, 256> table{};
        table.fill(-1);
        constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i)
            table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
        return table;
    }();
    // Padding is removed only when the length is a multiple of 4; an "=" anywhere else stays in
    // the text and fails the lookup.
    if (text.size() % 4 == 0 && text.ends_with("=="))
        text.remove_suffix(2);
    else if (text.size() % 4 == 0 && text.ends_with('='))
        text.remove_suffix(1);
    // One character left over holds only six bits, less than a byte.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    // Three bytes per full quartet, plus one less than the tail length for a 2- or 3-character
    // tail; e.g. 10 characters give 2 × 3 + 1 = 7 bytes.
    out.resize(text.size() / 4 * 3 + (text.size() % 4 ? text.size() % 4 - 1 : 0));
    auto* p = reinterpret_cast<const unsigned char*>(text.data());
    char* o = out.data();
    const std::size_t whole = text.size() / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4, p += 4) {
        const int a = values[p[0]], b = values[p[1]], c = values[p[2]], d = values[p[3]];
        // Valid values are 0 to 63, so the OR is negative only when some character mapped to -1.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const std::uint32_t n =
            std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
        *o++ = char(n >> 16);
        *o++ = char(n >> 8);
        *o++ = char(n);
    }
    const std::size_t rest = text.size() - whole;
    if (rest) {
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < rest; ++i) {
            const int v = values[p[i]];
            if (v < 0)
                return std::nullopt;
            // Tail characters fill the top bits just as in a full quartet, and only the whole
            // bytes they cover are written.
            n |= std::uint32_t(v) << (18 - 6 * i);
        }
        *o++ = char(n >> 16);
        if (rest == 3)
            *o++ = char(n >> 8);
    }
    return out;
}

std::optional<InlineImagePayload> parseOsc1337(std::string_view code,
                                               const std::vector<std::string_view>& args) {
    if (code != "1337" || args.empty())
        return std::nullopt;
    std::string storage;
    const std::string_view body = joinedArguments(args, storage);
    const auto colon = body.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::string_view header = body.substr(0, colon);
    if (!header.starts_with("File="))
        return std::nullopt;
    const std::string_view data = trimmed(body.substr(colon + 1));
    // Judged before decoding; the padding is left out so that a file of exactly the limit passes.
    const std::size_t padding = data.ends_with("==") ? 2 : data.ends_with('=') ? 1 : 0;
    // Estimates the size from the encoded length without decoding. An exact 8 MiB file is
    // 11,184,812 characters ending in one "=": 8,388,609 - 1 = 8,388,608 passes. The min keeps the
    // subtraction from wrapping on data such as "==".
    if (data.empty() || data.size() / 4 * 3 - std::min(padding, data.size() / 4 * 3) > kMaxInlineImageBytes)
        return std::nullopt;
    std::optional<std::string> bytes = decodeStrictBase64(data);
    // The estimate undercounts unpadded data by up to two bytes, so the decoded size is checked
    // again.
    if (!bytes || bytes->empty() || bytes->size() > kMaxInlineImageBytes)
        return std::nullopt;
    // substr(5) skips "File=", leaving only the key=value parameters for the name search.
    return InlineImagePayload{std::move(*bytes), decodeName(nameParameter(header.substr(5)))};
}

PrivateOscResult readPrivateOsc(std::string_view code, const std::vector<std::string_view>& args) {
    std::optional<InlineImagePayload> payload = parseOsc1337(code, args);
    if (!payload)
        return std::monostate{};
    // Reached only after the payload parsed, so a broken sequence (monostate) is told apart from
    // data of an unknown format.
    const std::optional<ImageFormat> format = sniffImageFormat(payload->bytes);
    if (!format)
        return UnsupportedImage{};
    std::optional<std::string> name;
    if (payload->name)
        name = sanitizeImageName(*payload->name);
    return ReceivedImage{std::move(payload->bytes), *format, std::move(name)};
}

std::string imageReceivedNotice(std::string_view displayName, ImageFormat format, std::int64_t size) {
    std::string text = "\u25A3 ";
    text.append(displayName)
        .append(" \u2014 ")
        .append(imageFormatLabel(format))
        .append(", ")
        .append(formatByteSize(size))
        .append(" \u00B7 open it from the image bar below");
    return statusLine(kStatusCyan, text);
}

std::string imageDroppedNotice(std::string_view reason) {
    return statusLine(kStatusYellow, "[image dropped: " + std::string(reason) + "]");
}

} // namespace otterterm
