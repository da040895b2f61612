#pragma once

#include <cstdint>

namespace otterterm::terminal {

// Colours are packed into 32 bits: 0 is the default colour, otherwise the top byte says the kind.
namespace color {
constexpr std::uint32_t kDefault = 0;
constexpr std::uint32_t kIndexedTag = 0x01000000;
constexpr std::uint32_t kRgbTag = 0x02000000;
constexpr std::uint32_t kTagMask = 0xFF000000;
constexpr std::uint32_t indexed(int i) {
    return kIndexedTag | std::uint32_t(i & 0xFF);
}
constexpr std::uint32_t rgb(int r, int g, int b) {
    return kRgbTag | (std::uint32_t(r & 0xFF) << 16) | (std::uint32_t(g & 0xFF) << 8) |
           std::uint32_t(b & 0xFF);
}
constexpr bool isDefault(std::uint32_t c) {
    return c == kDefault;
}
constexpr bool isIndexed(std::uint32_t c) {
    return (c & kTagMask) == kIndexedTag;
}
constexpr bool isRgb(std::uint32_t c) {
    return (c & kTagMask) == kRgbTag;
}
} // namespace color

namespace attr {
constexpr std::uint32_t kBold = 1u << 0;
constexpr std::uint32_t kFaint = 1u << 1;
constexpr std::uint32_t kItalic = 1u << 2;
constexpr std::uint32_t kUnderlineShift = 3; // two bits: 0 none, 1 single, 2 double, 3 curly
constexpr std::uint32_t kUnderlineMask = 3u << kUnderlineShift;
constexpr std::uint32_t kBlink = 1u << 5;
constexpr std::uint32_t kInverse = 1u << 6;
constexpr std::uint32_t kInvisible = 1u << 7;
constexpr std::uint32_t kStrike = 1u << 8;
constexpr std::uint32_t kStyleMask = 0xFFFF;
// Layout flags, not part of the style.
constexpr std::uint32_t kWideHead = 1u << 16;     // first half of a double-width character
constexpr std::uint32_t kWideTail = 1u << 17;     // second half: holds no character of its own
constexpr std::uint32_t kHasCombining = 1u << 18; // combining marks are stored beside the row
} // namespace attr

struct Style {
    std::uint32_t fg = color::kDefault;
    std::uint32_t bg = color::kDefault;
    std::uint32_t attrs = 0;
    bool operator==(const Style&) const = default;
};

// One screen cell; ch == 0 means never written (shown as a space).
struct Cell {
    char32_t ch = 0;
    std::uint32_t fg = color::kDefault;
    std::uint32_t bg = color::kDefault;
    std::uint32_t attrs = 0;

    // An erased cell keeps the background the erase was done with, as xterm does.
    static constexpr Cell erased(std::uint32_t bg) { return Cell{0, color::kDefault, bg, 0}; }

    // Never written since it was last cleared, in the default colours: what a new row holds.
    bool isBlank() const { return *this == Cell{}; }
    // Never written. A wide character's tail counts as written: it is its head's second half.
    bool isUnwritten() const { return ch == 0 && !(attrs & attr::kWideTail); }
    // Shows no character: never written, or a space. Text and drawing skip these, whatever
    // their colours.
    bool holdsNoText() const { return (ch == 0 || ch == U' ') && !(attrs & attr::kWideTail); }

    Style style() const { return {fg, bg, attrs & attr::kStyleMask}; }
    bool sameStyle(const Cell& o) const {
        return fg == o.fg && bg == o.bg && ((attrs ^ o.attrs) & attr::kStyleMask) == 0;
    }
    bool operator==(const Cell&) const = default;
};

// Larger cells mean more memory per visible row; history rows are stored in a compact form anyway.
static_assert(sizeof(Cell) == 16);

} // namespace otterterm::terminal
