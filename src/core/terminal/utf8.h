#pragma once

#include <cstddef>
#include <string>

namespace otterterm::terminal {

// Writes cp as UTF-8 at out and returns the end of what was written; values past U+10FFFF write
// nothing. Byte is char or unsigned char.
template <typename Byte> inline Byte* encodeUtf8(char32_t cp, Byte* out) {
    if (cp < 0x80) {
        *out++ = Byte(cp);
    } else if (cp < 0x800) {
        *out++ = Byte(0xC0 | (cp >> 6));
        *out++ = Byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = Byte(0xE0 | (cp >> 12));
        *out++ = Byte(0x80 | ((cp >> 6) & 0x3F));
        *out++ = Byte(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        *out++ = Byte(0xF0 | (cp >> 18));
        *out++ = Byte(0x80 | ((cp >> 12) & 0x3F));
        *out++ = Byte(0x80 | ((cp >> 6) & 0x3F));
        *out++ = Byte(0x80 | (cp & 0x3F));
    }
    return out;
}

// Bytes of cp's UTF-8 form, for values up to U+10FFFF.
constexpr std::size_t utf8Length(char32_t cp) {
    return 1u + (cp >= 0x80) + (cp >= 0x800) + (cp >= 0x10000);
}

inline void appendUtf8(std::string& s, char32_t cp) {
    char buf[4];
    s.append(buf, encodeUtf8(cp, buf));
}

// What a UTF-8 lead byte starts: how many continuation bytes follow, the range the first of them
// must lie in (which rules out overlong forms, surrogates and values past U+10FFFF) and the value
// bits the lead byte carries. need is 0 for a byte that cannot start a sequence.
struct Utf8Lead {
    int need = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    char32_t bits = 0;
};

constexpr Utf8Lead utf8Lead(unsigned char c) {
    Utf8Lead lead;
    if (c >= 0xC2 && c <= 0xDF) {
        lead.need = 1;
        lead.bits = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        lead.need = 2;
        lead.bits = c & 0x0F;
        if (c == 0xE0)
            lead.lower = 0xA0;
        if (c == 0xED)
            lead.upper = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        lead.need = 3;
        lead.bits = c & 0x07;
        if (c == 0xF0)
            lead.lower = 0x90;
        if (c == 0xF4)
            lead.upper = 0x8F;
    }
    return lead;
}

} // namespace otterterm::terminal
