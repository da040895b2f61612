#include "core/terminal/sgr.h"

#include <algorithm>

namespace otterterm::terminal {

void applySgr(const CsiParams& p, Style& style) {
    if (p.count == 0) {
        style = Style{};
        return;
    }
    for (int i = 0; i < p.count; ++i) {
        if (p.isSub(i))
            continue; // sub-parameters of something not understood
        const int v = std::max(p.raw(i), 0);
        auto& a = style.attrs;
        switch (v) {
        case 0:
            style = Style{};
            break;
        case 1:
            a |= attr::kBold;
            break;
        case 2:
            a |= attr::kFaint;
            break;
        case 3:
            a |= attr::kItalic;
            break;
        case 4: {
            int kind = 1;
            if (p.isSub(i + 1)) {
                int sub = std::max(p.raw(i + 1), 0);
                kind = sub == 0 ? 0 : sub == 2 ? 2 : sub == 3 ? 3 : 1;
            }
            a = (a & ~attr::kUnderlineMask) | (std::uint32_t(kind) << attr::kUnderlineShift);
            break;
        }
        case 5:
        case 6:
            a |= attr::kBlink;
            break;
        case 7:
            a |= attr::kInverse;
            break;
        case 8:
            a |= attr::kInvisible;
            break;
        case 9:
            a |= attr::kStrike;
            break;
        case 21:
            a = (a & ~attr::kUnderlineMask) | (2u << attr::kUnderlineShift);
            break;
        case 22:
            a &= ~(attr::kBold | attr::kFaint);
            break;
        case 23:
            a &= ~attr::kItalic;
            break;
        case 24:
            a &= ~attr::kUnderlineMask;
            break;
        case 25:
            a &= ~attr::kBlink;
            break;
        case 27:
            a &= ~attr::kInverse;
            break;
        case 28:
            a &= ~attr::kInvisible;
            break;
        case 29:
            a &= ~attr::kStrike;
            break;
        case 39:
            style.fg = color::kDefault;
            break;
        case 49:
            style.bg = color::kDefault;
            break;
        case 38:
        case 48:
        case 58: {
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
                    int o = ns >= 5 ? 2 : 1;
                    c = color::rgb(subs[o], subs[o + 1], subs[o + 2]);
                    ok = true;
                }
                i = j - 1;
            } else if (p.raw(i + 1) == 5 && i + 2 < p.count) {
                c = color::indexed(std::max(p.raw(i + 2), 0));
                ok = true;
                i += 2;
            } else if (p.raw(i + 1) == 2 && i + 4 < p.count) {
                c = color::rgb(std::max(p.raw(i + 2), 0), std::max(p.raw(i + 3), 0),
                               std::max(p.raw(i + 4), 0));
                ok = true;
                i += 4;
            } else {
                i = p.count; // malformed: ignore the rest, as xterm does
            }
            if (ok && v == 38)
                style.fg = c;
            else if (ok && v == 48)
                style.bg = c;
            break;
        }
        default:
            if (v >= 30 && v <= 37)
                style.fg = color::indexed(v - 30);
            else if (v >= 40 && v <= 47)
                style.bg = color::indexed(v - 40);
            else if (v >= 90 && v <= 97)
                style.fg = color::indexed(v - 90 + 8);
            else if (v >= 100 && v <= 107)
                style.bg = color::indexed(v - 100 + 8);
            break;
        }
    }
}

} // namespace otterterm::terminal
