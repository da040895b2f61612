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

constexpr int kEffectCount = 108;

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

// Parameter i is 38, 48 or 58 (a colour in the parameters after it) or 4 with a sub-parameter (the
// kind of underline); returns the index of the last parameter it used.
int applyWithArguments(const CsiParams& p, int i, Style& style) {
    const int v = p.raw(i);
    if (v == 4) {
        const int sub = std::max(p.raw(i + 1), 0);
        const int kind = sub == 0 ? 0 : sub == 2 ? 2 : sub == 3 ? 3 : 1;
        style.attrs = (style.attrs & ~attr::kUnderlineMask) | (std::uint32_t(kind) << attr::kUnderlineShift);
        return i;
    }
    std::uint32_t c = color::kDefault;
    bool ok = false;
    if (p.isSub(i + 1)) {
        // Colon form: 38:5:n, 38:2:r:g:b or 38:2:colourspace:r:g:b.
        int j = i + 1;
        int subs[6];
        int ns = 0;
        while (p.isSub(j)) {
            if (ns < 6)
                subs[ns++] = std::max(p.raw(j), 0);
            ++j;
        }
        if (ns >= 2 && subs[0] == 5) {
            c = color::indexed(subs[1]);
            ok = true;
        } else if (ns >= 4 && subs[0] == 2) {
            const int o = ns >= 5 ? 2 : 1;
            c = color::rgb(subs[o], subs[o + 1], subs[o + 2]);
            ok = true;
        }
        i = j - 1;
    } else if (p.raw(i + 1) == 5 && i + 2 < p.count) {
        c = color::indexed(std::max(p.raw(i + 2), 0));
        ok = true;
        i += 2;
    } else if (p.raw(i + 1) == 2 && i + 4 < p.count) {
        c = color::rgb(std::max(p.raw(i + 2), 0), std::max(p.raw(i + 3), 0), std::max(p.raw(i + 4), 0));
        ok = true;
        i += 4;
    } else {
        i = p.count; // malformed: ignore the rest, as xterm does
    }
    if (ok && v == 38)
        style.fg = c;
    else if (ok && v == 48)
        style.bg = c;
    return i;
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
        const int v = std::max(p.values[i], 0);
        if (v == 38 || v == 48 || v == 58 || (v == 4 && p.isSub(i + 1))) {
            i = applyWithArguments(p, i, style);
            continue;
        }
        if (v >= kEffectCount)
            continue;
        const Effect& e = kEffects[std::size_t(v)];
        style.attrs = (style.attrs & ~e.clear) | e.set;
        style.fg = (style.fg & e.fgKeep) | e.fg;
        style.bg = (style.bg & e.bgKeep) | e.bg;
    }
}

} // namespace otterterm::terminal
