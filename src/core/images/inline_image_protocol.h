#pragma once

#include "core/images/image_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace otterterm {

// Largest image a terminal sequence may carry, decoded.
inline constexpr std::size_t kMaxInlineImageBytes = 8 * 1024 * 1024;

// One OSC 1337 "File=" sequence: the decoded file and the decoded name parameter.
struct InlineImagePayload {
    std::string bytes;
    std::optional<std::string> name; // UTF-8
};

// code: the text before the first ';'; args: the rest split at ';' (the terminal's private OSC
// hook). None for anything but a well-formed "File=" sequence with 1 byte to 8 MiB of Base64 data.
std::optional<InlineImagePayload> parseOsc1337(std::string_view code,
                                               const std::vector<std::string_view>& args);

// Strict standard Base64 (padding optional, no white space inside); none on any bad character.
std::optional<std::string> decodeStrictBase64(std::string_view text);

// An image of a known format arrived.
struct ReceivedImage {
    std::string bytes;
    ImageFormat format;
    std::optional<std::string> name; // sanitised
};
// A sequence carried data that is no known image.
struct UnsupportedImage {};
using PrivateOscResult = std::variant<std::monostate, ReceivedImage, UnsupportedImage>;

// What a private OSC sequence brings: nothing (not an image sequence, or a broken one), an image,
// or data of an unknown format. Changes nothing, so the terminal may call it while it parses.
PrivateOscResult readPrivateOsc(std::string_view code, const std::vector<std::string_view>& args);

// The cyan line for a kept image: "▣ cat.png — PNG, 12.3 KB · open it from the image bar below".
std::string imageReceivedNotice(std::string_view displayName, ImageFormat format, std::int64_t size);
// The yellow line for an image that was not kept: "[image dropped: <reason>]".
std::string imageDroppedNotice(std::string_view reason);

} // namespace otterterm
