#include "core/terminal/sgr.h"

#include <algorithm>
#include <array>

namespace otterterm::terminal {
namespace {

// What a parameter that stands alone does to a style: attrs = (attrs & ~clear) | set, and each
// colour = (colour & keep) | value. A table instead of a switch: in coloured output the
// parameters come in no predictable order, and each one would cost a mispredicted jump.
struct Effect {
    std::uint32_t clear = 0;
    std::uint32_t set = 0;
    std::uint32_t fgKeep = ~0u;
    std::uint32_t fg = 0;
    std::uint32_t bgKeep = ~0u;
    std::uint32_t bg = 0;
};

constexpr int kEffectCount = 109; // the last one, for every parameter past the others, does nothing

constexpr std::array<Effect, kEffectCount> makeEffects() {
    std::array<Effect, kEffectCount> t{};
    auto attrs = [&t](int v, std::uint32_t clear, std::uint32_t set) {
        t[std::size_t(v)].clear = clear;
        t[std::size_t(v)].set = set;
    };
    auto fg = [&t](int v, std::uint32_t colour) {
        t[std::size_t(v)].fgKeep = 0;
        t[std::size_t(v)].fg = colour;
    };
    auto bg = [&t](int v, std::uint32_t colour) {
        t[std::size_t(v)].bgKeep = 0;
        t[std::size_t(v)].bg = colour;
    };
    attrs(0, ~0u, 0);
    fg(0, color::kDefault);
    bg(0, color::kDefault);
    attrs(1, 0, attr::kBold);
    attrs(2, 0, attr::kFaint);
    attrs(3, 0, attr::kItalic);
    attrs(4, attr::kUnderlineMask, 1u << attr::kUnderlineShift);
    attrs(5, 0, attr::kBlink);
    attrs(6, 0, attr::kBlink);
    attrs(7, 0, attr::kInverse);
    attrs(8, 0, attr::kInvisible);
    attrs(9, 0, attr::kStrike);
    attrs(21, attr::kUnderlineMask, 2u << attr::kUnderlineShift);
    attrs(22, attr::kBold | attr::kFaint, 0);
    attrs(23, attr::kItalic, 0);
    attrs(24, attr::kUnderlineMask, 0);
    attrs(25, attr::kBlink, 0);
    attrs(27, attr::kInverse, 0);
    attrs(28, attr::kInvisible, 0);
    attrs(29, attr::kStrike, 0);
    for (int i = 0; i < 8; ++i) {
        fg(30 + i, color::indexed(i));
        bg(40 + i, color::indexed(i));
        fg(90 + i, color::indexed(8 + i));
        bg(100 + i, color::indexed(8 + i));
    }
    fg(39, color::kDefault);
    bg(49, color::kDefault);
    return t;
}

constexpr std::array<Effect, kEffectCount> kEffects = makeEffects();

// Parameter v (not negative) standing alone.
void applyEffect(int v, Style& style) {
    const Effect& e = kEffects[std::size_t(std::min(v, kEffectCount - 1))];
    style.attrs = (style.attrs & ~e.clear) | e.set;
    style.fg = (style.fg & e.fgKeep) | e.fg;
    style.bg = (style.bg & e.bgKeep) | e.bg;
}

// A colour in the parameters after i (38, 48 or 58 there): 5;n or 2;r;g;b, with the index of the
// last one used in i; false when malformed.
bool semicolonColour(const CsiParams& p, int& i, std::uint32_t& colour) {
    const int kind = p.raw(i + 1);
    const bool indexed = kind == 5 && i + 2 < p.count;
    if (!indexed && !(kind == 2 && i + 4 < p.count))
        return false;
    auto at = [&p](int k) { return std::max(p.values[k], 0); };
    colour = indexed ? color::indexed(at(i + 2)) : color::rgb(at(i + 2), at(i + 3), at(i + 4));
    i += indexed ? 2 : 4;
    return true;
}

// Parameter i with sub-parameters after it (colon form): 4:n, the kind of underline, and colours
// 38:5:n, 38:2:r:g:b or 38:2:colourspace:r:g:b (48 and 58 alike); others as if alone. Returns the
// index of the last parameter used.
int applyWithSubParameters(const CsiParams& p, int i, Style& style) {
    const int v = std::max(p.raw(i), 0);
    if (v == 4) {
        const int sub = std::max(p.raw(i + 1), 0);
        const int kind = sub == 0 ? 0 : sub == 2 ? 2 : sub == 3 ? 3 : 1;
        style.attrs = (style.attrs & ~attr::kUnderlineMask) | (std::uint32_t(kind) << attr::kUnderlineShift);
        return i;
    }
    if (v != 38 && v != 48 && v != 58) {
        applyEffect(v, style);
        return i;
    }
    int j = i + 1;
    int subs[6];
    int ns = 0;
    while (p.isSub(j)) {
        if (ns < 6)
            subs[ns++] = std::max(p.raw(j), 0);
        ++j;
    }
    std::uint32_t c = color::kDefault;
    bool ok = false;
    if (ns >= 2 && subs[0] == 5) {
        c = color::indexed(subs[1]);
        ok = true;
    } else if (ns >= 4 && subs[0] == 2) {
        const int o = ns >= 5 ? 2 : 1;
        c = color::rgb(subs[o], subs[o + 1], subs[o + 2]);
        ok = true;
    }
    if (ok && v == 38)
        style.fg = c;
    else if (ok && v == 48)
        style.bg = c;
    return j - 1;
}

} // namespace

void applySgr(const CsiParams& p, Style& style) {
    if (p.count == 0) {
        style = Style{};
        return;
    }
    for (int i = 0; i < p.count; ++i) {
        if (p.isSub(i))
            continue; // sub-parameters of something not understood
        if (p.isSub(i + 1)) {
            i = applyWithSubParameters(p, i, style);
            continue;
        }
        const int v = std::max(p.values[i], 0);
        if (v == 38 || v == 48 || v == 58) {
            std::uint32_t c;
            if (!semicolonColour(p, i, c))
                return; // malformed: the rest is ignored, as xterm does
            if (v == 38)
                style.fg = c;
            else if (v == 48)
                style.bg = c;
            continue;
        }
        applyEffect(v, style);
    }
}

} // namespace otterterm::terminal
