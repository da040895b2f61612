#include "ui/themes/color_math.h"

#include <algorithm>
#include <cmath>

namespace otterterm::color {
namespace {

// CIE constants in their exact rational form.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t) {
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInvF(double ft) {
    const double ft3 = ft * ft * ft;
    return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

double yOfRatio(double y) {
    return y + 5.0;
}

double ratioOfYs(double y1, double y2) {
    const double lighter = std::max(y1, y2);
    const double darker = std::min(y1, y2);
    return yOfRatio(lighter) / yOfRatio(darker);
}

// A lighter tone with at least the ratio against tone, or -1 when none exists. The small margin
// keeps the ratio after the result is rounded to 8-bit colour.
double lighterTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1.0;
    const double result = lstarFromY(lightY) + 0.4;
    return result < 0.0 || result > 100.0 ? -1.0 : result;
}

double darkerTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1.0;
    const double result = lstarFromY(darkY) - 0.4;
    return result < 0.0 || result > 100.0 ? -1.0 : result;
}

} // namespace

double linearized(int component) {
    return linearizedExact(component);
}

double linearizedExact(double component) {
    const double normalized = component / 255.0;
    if (normalized <= 0.040449936)
        return normalized / 12.92 * 100.0;
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double delinearizedExact(double linear) {
    const double normalized = linear / 100.0;
    const double encoded =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

int delinearized(double linear) {
    return std::clamp(static_cast<int>(std::round(delinearizedExact(linear))), 0, 255);
}

double yFromLinearRgb(double red, double green, double blue) {
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue;
}

double yFromLstar(double lstar) {
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
    return 116.0 * labF(y / 100.0) - 16.0;
}

double lstarFromArgb(Argb argb) {
    return lstarFromY(
        yFromLinearRgb(linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))));
}

Argb argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

double contrastRatioOfTones(double toneA, double toneB) {
    const double a = std::clamp(toneA, 0.0, 100.0);
    const double b = std::clamp(toneB, 0.0, 100.0);
    return ratioOfYs(yFromLstar(a), yFromLstar(b));
}

double foregroundTone(double bgTone, double ratio) {
    const double lighterFound = lighterTone(bgTone, ratio);
    const double darkerFound = darkerTone(bgTone, ratio);
    const double lighter = lighterFound < 0.0 ? 100.0 : lighterFound;
    const double darker = darkerFound < 0.0 ? 0.0 : darkerFound;
    const double lighterRatio = contrastRatioOfTones(lighter, bgTone);
    const double darkerRatio = contrastRatioOfTones(darker, bgTone);
    // Backgrounds below the middle take light text unless dark text is clearly better.
    if (std::round(bgTone) < 60.0) {
        const bool bothFailAlike =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || bothFailAlike ? lighter : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

} // namespace otterterm::color
