#pragma once

#include <cstdint>

// sRGB, CIE L* and WCAG contrast helpers shared by the HCT colour space and the schemes.
namespace otterterm::color {

using Argb = std::uint32_t;

constexpr Argb argbFromRgb(int red, int green, int blue) {
    return 0xFF000000u | (static_cast<Argb>(red & 0xFF) << 16) | (static_cast<Argb>(green & 0xFF) << 8) |
           static_cast<Argb>(blue & 0xFF);
}
constexpr int redOf(Argb argb) {
    return static_cast<int>((argb >> 16) & 0xFF);
}
constexpr int greenOf(Argb argb) {
    return static_cast<int>((argb >> 8) & 0xFF);
}
constexpr int blueOf(Argb argb) {
    return static_cast<int>(argb & 0xFF);
}

// An 8-bit sRGB component to linear light on a 0..100 scale.
double linearized(int component);
// An sRGB component on a 0..255 scale, not rounded, to linear light on a 0..100 scale.
double linearizedExact(double component);
// Linear light (0..100) to an 8-bit sRGB component, rounded and clamped.
int delinearized(double linear);
// Linear light (0..100) to the unrounded sRGB component on a 0..255 scale.
double delinearizedExact(double linear);

// Relative luminance Y (0..100) of linear sRGB (0..100).
double yFromLinearRgb(double red, double green, double blue);
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
// The grey whose L* is the given one.
Argb argbFromLstar(double lstar);

// WCAG contrast ratio (1..21) between two L* tones.
double contrastRatioOfTones(double toneA, double toneB);
// The tone to draw on a background of bgTone that reaches the ratio if possible, preferring the
// direction that gives more contrast.
double foregroundTone(double bgTone, double ratio);

} // namespace otterterm::color
