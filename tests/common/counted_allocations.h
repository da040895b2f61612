#pragma once

// Replaces the global operator new and delete of the program that includes this (in exactly one
// file) with ones that count the bytes alive and their peak, for tests that pin a memory bound.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace otterterm::test {

inline std::size_t g_liveBytes = 0;
inline std::size_t g_peakBytes = 0;

namespace detail {

// Each block carries its size in front, so delete can count it off.
constexpr std::size_t kHeader = alignof(std::max_align_t);

inline void* countedAlloc(std::size_t size) {
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!p)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(p) = size;
    g_liveBytes += size;
    g_peakBytes = std::max(g_peakBytes, g_liveBytes);
    return p + kHeader;
}

inline void countedFree(void* ptr) {
    if (!ptr)
        return;
    auto* p = static_cast<unsigned char*>(ptr) - kHeader;
    g_liveBytes -= *reinterpret_cast<std::size_t*>(p);
    std::free(p);
}

} // namespace detail
} // namespace otterterm::test

void* operator new(std::size_t size) {
    return otterterm::test::detail::countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return otterterm::test::detail::countedAlloc(size);
}
void operator delete(void* p) noexcept {
    otterterm::test::detail::countedFree(p);
}
void operator delete[](void* p) noexcept {
    otterterm::test::detail::countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    otterterm::test::detail::countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    otterterm::test::detail::countedFree(p);
}
