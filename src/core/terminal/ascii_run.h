#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace otterterm::terminal {

// Length of the leading run of printable ASCII (0x20 to 0x7E), sixteen bytes at a time where the
// processor allows: most terminal output, and all of an image's Base64, is such runs.
inline std::size_t asciiRun(const unsigned char* p, const unsigned char* end) {
    const unsigned char* s = p;
#if defined(__SSE2__)
    const __m128i lowBound = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(0x7F);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Signed compare: bytes >= 0x80 are negative and fail the lower bound.
        __m128i ok = _mm_andnot_si128(_mm_cmpeq_epi8(v, del), _mm_cmpgt_epi8(v, lowBound));
        unsigned mask = unsigned(_mm_movemask_epi8(ok));
        if (mask != 0xFFFF)
            return std::size_t(p - s) + std::size_t(__builtin_ctz(~mask));
        p += 16;
    }
#endif
    while (p < end && *p >= 0x20 && *p < 0x7F)
        ++p;
    return std::size_t(p - s);
}

} // namespace otterterm::terminal
