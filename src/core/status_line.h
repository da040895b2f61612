#pragma once

#include <string>
#include <string_view>

namespace otterterm {

// Colours of the lines a session writes into its own terminal.
inline constexpr std::string_view kStatusGrey = "\x1b[90m";
inline constexpr std::string_view kStatusRed = "\x1b[31m";
inline constexpr std::string_view kStatusYellow = "\x1b[33m";
inline constexpr std::string_view kStatusCyan = "\x1b[36m";
inline constexpr std::string_view kStatusReset = "\x1b[0m";
inline constexpr std::string_view kCrLf = "\r\n";

inline std::string colored(std::string_view color, std::string_view text) {
    std::string s;
    s.reserve(color.size() + text.size() + kStatusReset.size());
    s.append(color).append(text).append(kStatusReset);
    return s;
}

// A status line of its own: CR LF, the coloured text, CR LF.
inline std::string statusLine(std::string_view color, std::string_view text) {
    std::string s(kCrLf);
    s.append(colored(color, text)).append(kCrLf);
    return s;
}

} // namespace otterterm
