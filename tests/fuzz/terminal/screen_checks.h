#pragma once

#include "core/terminal/terminal.h"

#include <cstdlib>

namespace otterterm::fuzz {

// The cursor stays on the screen and wide characters keep their two halves together.
inline void checkScreen(const terminal::Terminal& t) {
    namespace attr = terminal::attr;
    if (t.cursorX() < 0 || t.cursorX() >= t.cols() || t.cursorY() < 0 || t.cursorY() >= t.rows())
        std::abort();
    for (int y = 0; y < t.rows(); ++y) {
        const terminal::Cell* r = t.visibleRow(y);
        for (int x = 0; x < t.cols(); ++x) {
            const bool head = r[x].attrs & attr::kWideHead;
            const bool tail = r[x].attrs & attr::kWideTail;
            if (head && (x + 1 >= t.cols() || !(r[x + 1].attrs & attr::kWideTail)))
                std::abort();
            if (tail && (x == 0 || !(r[x - 1].attrs & attr::kWideHead)))
                std::abort();
        }
    }
}

} // namespace otterterm::fuzz
