#include "ui/themes/hct.h"

#include "ui/themes/cam16_constants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace otterterm::color {

ViewingConditions ViewingConditions::make(const std::array<double, 3>& whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround,
                                          bool discountingIlluminant) {
    backgroundLstar = std::max(0.1, backgroundLstar);
    const auto rgbW = multiply(kCam16FromXyz, whitePoint);

    const double f = 0.8 + surround / 10.0;
    const double c =
        f >= 0.9 ? std::lerp(0.59, 0.69, (f - 0.9) * 10.0) : std::lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d =
        discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);

    ViewingConditions vc;
    vc.nc = f;
    vc.c = c;
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;

    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.flRoot = std::pow(vc.fl, 0.25);
    vc.n = yFromLstar(backgroundLstar) / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;

    std::array<double, 3> rgbA{};
    for (int i = 0; i < 3; ++i)
        rgbA[i] = adaptedResponse(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0);
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
}

const ViewingConditions& ViewingConditions::standard() {
    static const ViewingConditions vc =
        make(kWhitePointD65, 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return vc;
}

Cam16 Cam16::fromArgb(Argb argb) {
    const auto& vc = ViewingConditions::standard();
    const std::array<double, 3> linear = {linearized(redOf(argb)), linearized(greenOf(argb)),
                                          linearized(blueOf(argb))};
    const auto cone = multiply(kCam16FromXyz, multiply(kXyzFromLinearRgb, linear));

    std::array<double, 3> adapted{};
    for (int i = 0; i < 3; ++i)
        adapted[i] = adaptedResponse(vc.fl * (vc.rgbD[i] * cone[i]) / 100.0);
    const auto [rA, gA, bA] = adapted;

    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    double hue = std::atan2(b, a) * 180.0 / std::numbers::pi;
    if (hue < 0.0)
        hue += 360.0;
    else if (hue >= 360.0)
        hue -= 360.0;

    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);

    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * std::numbers::pi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);

    Cam16 cam;
    cam.hue = hue;
    cam.j = j;
    cam.chroma = alpha * std::sqrt(j / 100.0);
    return cam;
}

Hct Hct::fromArgb(Argb argb) {
    const Cam16 cam = Cam16::fromArgb(argb);
    Hct hct;
    hct.m_hue = cam.hue;
    hct.m_chroma = cam.chroma;
    hct.m_tone = lstarFromArgb(argb);
    hct.m_argb = argb;
    return hct;
}

Hct Hct::from(double hue, double chroma, double tone) {
    return fromArgb(solveHct(hue, chroma, tone));
}

} // namespace otterterm::color
