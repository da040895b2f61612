#include "ui/themes/cam16_constants.h"
#include "ui/themes/hct.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

// Finds the sRGB colour for a hue, chroma and tone. First Newton's method on CAM16 lightness J,
// which succeeds whenever the colour lies inside the sRGB gamut. Otherwise the colour of that hue
// and luminance with the most chroma is found on the surface of the RGB cube: the slice of the
// cube at the target luminance is a polygon; bisect its outline to the edge segment that the hue
// crosses, then bisect along that segment at the planes where an 8-bit component changes.
namespace otterterm::color {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr Vec3 kYFromLinearRgb = kXyzFromLinearRgb[1];

struct SolverSpace {
    // Linear sRGB (0..100) to cone responses already scaled by the viewing conditions, and back.
    Mat3 scaledFromLinear{};
    Mat3 linearFromScaled{};
    // Linear values at which an 8-bit sRGB component rounds to the next integer.
    std::array<double, 255> criticalPlanes{};
};

const SolverSpace& solverSpace() {
    static const SolverSpace space = [] {
        const auto& vc = ViewingConditions::standard();
        SolverSpace s;
        const Mat3 cone = multiply(kCam16FromXyz, kXyzFromLinearRgb);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s.scaledFromLinear[i][j] = cone[i][j] * vc.rgbD[i] * vc.fl / 100.0;
        s.linearFromScaled = inverse(s.scaledFromLinear);
        for (int i = 0; i < 255; ++i)
            s.criticalPlanes[i] = linearizedExact(i + 0.5);
        return s;
    }();
    return space;
}

double sign(double x) {
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}

double sanitizeRadians(double angle) {
    return std::fmod(angle + 8.0 * kPi, 2.0 * kPi);
}

double unadapted(double adaptedValue) {
    const double magnitude = std::abs(adaptedValue);
    const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
    return sign(adaptedValue) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue angle in radians (-pi..pi) of a linear sRGB colour.
double hueOf(const Vec3& linear) {
    const Vec3 scaled = multiply(solverSpace().scaledFromLinear, linear);
    const double r = adaptedResponse(scaled[0]);
    const double g = adaptedResponse(scaled[1]);
    const double b = adaptedResponse(scaled[2]);
    return std::atan2((r + g - 2.0 * b) / 9.0, (11.0 * r - 12.0 * g + b) / 11.0);
}

// True when going counter-clockwise from a, b comes before c.
bool inCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

Vec3 lerp(const Vec3& from, double t, const Vec3& to) {
    return {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t,
            from[2] + (to[2] - from[2]) * t};
}

Argb argbFromLinear(const Vec3& linear) {
    return argbFromRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

// Where the plane of luminance y meets the n-th of the cube's 12 edges, if it does.
std::optional<Vec3> edgePoint(double y, int n) {
    const double first = n % 4 <= 1 ? 0.0 : 100.0;
    const double second = n % 2 == 0 ? 0.0 : 100.0;
    const auto [kR, kG, kB] = kYFromLinearRgb;
    Vec3 p{};
    if (n < 4) {
        p = {(y - first * kG - second * kB) / kR, first, second};
        if (p[0] < 0.0 || p[0] > 100.0)
            return std::nullopt;
    } else if (n < 8) {
        p = {second, (y - second * kR - first * kB) / kG, first};
        if (p[1] < 0.0 || p[1] > 100.0)
            return std::nullopt;
    } else {
        p = {first, second, (y - first * kR - second * kG) / kB};
        if (p[2] < 0.0 || p[2] > 100.0)
            return std::nullopt;
    }
    return p;
}

// The two corners of the luminance slice between which the target hue lies.
std::pair<Vec3, Vec3> bracketHue(double y, double targetHue) {
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const auto mid = edgePoint(y, n);
        if (!mid)
            continue;
        const double midHue = hueOf(*mid);
        if (!initialized) {
            left = right = *mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = *mid;
                rightHue = midHue;
            } else {
                left = *mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

int planeBelow(double x) {
    return static_cast<int>(std::floor(x - 0.5));
}
int planeAbove(double x) {
    return static_cast<int>(std::ceil(x - 0.5));
}

// The most chromatic linear sRGB colour of luminance y and the target hue.
Vec3 chromaLimit(double y, double targetHue) {
    auto [left, right] = bracketHue(y, targetHue);
    double leftHue = hueOf(left);
    const auto& planes = solverSpace().criticalPlanes;
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        const double l = delinearizedExact(left[axis]);
        const double r = delinearizedExact(right[axis]);
        int leftPlane = left[axis] < right[axis] ? planeBelow(l) : planeAbove(l);
        int rightPlane = left[axis] < right[axis] ? planeAbove(r) : planeBelow(r);
        for (int i = 0; i < 8 && std::abs(rightPlane - leftPlane) > 1; ++i) {
            const int midPlane = static_cast<int>(std::floor((leftPlane + rightPlane) / 2.0));
            const double t = (planes[midPlane] - left[axis]) / (right[axis] - left[axis]);
            const Vec3 mid = lerp(left, t, right);
            const double midHue = hueOf(mid);
            if (inCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightPlane = midPlane;
            } else {
                left = mid;
                leftHue = midHue;
                leftPlane = midPlane;
            }
        }
    }
    return lerp(left, 0.5, right);
}

// Newton's method on J for the exact colour; nothing when it leaves the gamut.
std::optional<Argb> solveInGamut(double hueRadians, double chroma, double y) {
    const auto& vc = ViewingConditions::standard();
    const auto& space = solverSpace();
    const double tInner = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);

    double j = std::sqrt(y) * 11.0;
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInner, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 linear =
            multiply(space.linearFromScaled, Vec3{unadapted(rA), unadapted(gA), unadapted(bA)});
        if (linear[0] < 0.0 || linear[1] < 0.0 || linear[2] < 0.0)
            return std::nullopt;
        const double fnj = yFromLinearRgb(linear[0], linear[1], linear[2]);
        if (fnj <= 0.0)
            return std::nullopt;
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01)
                return std::nullopt;
            return argbFromLinear(linear);
        }
        // Luminance grows about with the square of J.
        j -= (fnj - y) * j / (2.0 * fnj);
    }
    return std::nullopt;
}

} // namespace

Argb solveHct(double hue, double chroma, double tone) {
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    hue = std::fmod(hue, 360.0);
    if (hue < 0.0)
        hue += 360.0;
    const double hueRadians = hue / 180.0 * kPi;
    const double y = yFromLstar(tone);
    if (const auto exact = solveInGamut(hueRadians, chroma, y))
        return *exact;
    return argbFromLinear(chromaLimit(y, hueRadians));
}

} // namespace otterterm::color
