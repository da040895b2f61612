// The UTF-8 stream decoder over arbitrary bytes: its output is always well-formed UTF-8, valid
// input comes out unchanged, and splitting the input anywhere (or feeding it a byte at a time)
// gives the same output as one call.
#include "core/utf8_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Well-formed UTF-8 after the Unicode standard's table of byte sequences, written out on its own
// so that it shares nothing with the decoder.
bool wellFormed(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
                return false;
        }
        i += n + 1;
    }
    return true;
}

std::string decodeWhole(std::string_view in) {
    otterterm::Utf8StreamDecoder d;
    return d.decode(in) + d.flush();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string whole = decodeWhole(in);
    if (!wellFormed(whole))
        std::abort();
    if (wellFormed(in) && whole != in)
        std::abort();

    otterterm::Utf8StreamDecoder split;
    const std::size_t at = data[0] % (in.size() + 1);
    if (split.decode(in.substr(0, at)) + split.decode(in.substr(at)) + split.flush() != whole)
        std::abort();

    otterterm::Utf8StreamDecoder bytes;
    std::string out;
    for (char c : in)
        bytes.decode(std::string_view(&c, 1), out);
    if (out + bytes.flush() != whole)
        std::abort();
    return 0;
}
