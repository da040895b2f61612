#include "core/terminal/terminal.h"

#include "core/terminal/char_width.h"
#include "core/terminal/utf8.h"

#include <algorithm>
#include <cstdio>

namespace otterterm::terminal {
namespace {

// DEC special graphics for 0x5F..0x7E.
constexpr char32_t kDecGraphics[32] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

std::string colorReply(int code, std::uint32_t rgb, bool bel) {
    char buf[64];
    unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    std::snprintf(buf, sizeof buf, "\x1b]%d;rgb:%04x/%04x/%04x%s", code, r * 0x101, g * 0x101, b * 0x101,
                  bel ? "\x07" : "\x1b\\");
    return buf;
}

} // namespace

Terminal::Terminal(int cols, int rows, int scrollbackLines)
    : m_cols(std::clamp(cols, 1, kMaxCols))
    , m_rows(std::clamp(rows, 1, kMaxRows))
    , m_main(m_cols, m_rows)
    , m_alt(m_cols, m_rows)
    , m_grid(&m_main)
    , m_history(scrollbackLines)
    , m_parser(*this)
    , m_bottom(m_rows - 1) {
    resetTabStops();
}

Terminal::~Terminal() = default;

void Terminal::write(std::string_view utf8) {
    ++m_changes;
    m_parser.feed(utf8);
}

void Terminal::reply(std::string_view s) {
    if (onReply)
        onReply(s);
    else if (onInput)
        onInput(s);
}

void Terminal::setDefaultColors(std::uint32_t foreground, std::uint32_t background) {
    m_defaultFg = foreground & 0xFFFFFF;
    m_defaultBg = background & 0xFFFFFF;
}

// ---- printing ----

void Terminal::printAscii(const char* text, std::size_t length) {
    if (m_modes.insert || graphicsCharset()) {
        for (std::size_t i = 0; i < length; ++i) {
            char32_t c = static_cast<unsigned char>(text[i]);
            if (graphicsCharset() && c >= 0x5F && c <= 0x7E)
                c = kDecGraphics[c - 0x5F];
            printCell(c, 1);
        }
        return;
    }
    Cell tmpl{0, m_style.fg, m_style.bg, m_style.attrs};
    while (length > 0) {
        if (m_pendingWrap) {
            if (m_modes.autowrap)
                wrapToNextLine();
            m_pendingWrap = false;
        }
        int x = m_x;
        std::size_t avail = std::size_t(m_cols - x);
        if (!m_modes.autowrap && length > avail) {
            // Without autowrap everything past the margin lands on the last column.
            printAscii(text, avail - 1);
            m_x = m_cols - 1;
            printAscii(text + length - 1, 1);
            return;
        }
        std::size_t k = std::min(length, avail);
        Cell* row = m_grid->prepareWrite(m_y, x, x + int(k)) + x;
        for (std::size_t i = 0; i < k; ++i) {
            tmpl.ch = static_cast<unsigned char>(text[i]);
            row[i] = tmpl;
        }
        m_x += int(k);
        text += k;
        length -= k;
        if (m_x >= m_cols) {
            m_x = m_cols - 1;
            m_pendingWrap = m_modes.autowrap;
        }
    }
    m_lastChar = tmpl.ch;
    m_lastWidth = 1;
}

void Terminal::print(char32_t cp) {
    int w = charWidth(cp);
    if (w == 0) {
        combine(cp);
        return;
    }
    printCell(cp, w);
}

void Terminal::wrapToNextLine() {
    m_grid->setWrapped(m_y, true);
    lineFeed();
    m_x = 0;
}

// Inlined into the run loop: it is the whole cost of printing non-ASCII text.
[[gnu::always_inline]] inline void Terminal::printCell(char32_t cp, int w) {
    if (w == 2 && m_cols < 2)
        w = 1;
    if (m_pendingWrap) {
        if (m_modes.autowrap)
            wrapToNextLine();
        m_pendingWrap = false;
    }
    if (w == 2 && m_x == m_cols - 1) {
        if (m_modes.autowrap) {
            m_grid->erase(m_y, m_x, m_x + 1, m_style.bg);
            wrapToNextLine();
        } else {
            m_x = m_cols - 2;
        }
    }
    if (m_modes.insert)
        m_grid->insertCells(m_y, m_x, w, m_style.bg);
    Cell* row = m_grid->prepareWrite(m_y, m_x, m_x + w);
    row[m_x] = Cell{cp, m_style.fg, m_style.bg, m_style.attrs | (w == 2 ? attr::kWideHead : 0)};
    if (w == 2)
        row[m_x + 1] = Cell{0, m_style.fg, m_style.bg, m_style.attrs | attr::kWideTail};
    m_x += w;
    if (m_x >= m_cols) {
        m_x = m_cols - 1;
        m_pendingWrap = m_modes.autowrap;
    }
    m_lastChar = cp;
    m_lastWidth = w;
}

void Terminal::printRun(const char32_t* cps, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const int w = charWidth(cps[i]);
        if (w == 0)
            combine(cps[i]);
        else
            printCell(cps[i], w);
    }
}

void Terminal::combine(char32_t cp) {
    int x = m_pendingWrap ? m_x : m_x - 1;
    if (x < 0)
        return;
    Cell* row = m_grid->row(m_y);
    if ((row[x].attrs & attr::kWideTail) && x > 0)
        --x;
    if (row[x].ch == 0)
        return;
    Combining& comb = m_grid->combining(m_y);
    for (auto& e : comb) {
        if (e.first == x) {
            if (e.second.size() < 16) // a bound on what one cell collects
                e.second.push_back(cp);
            return;
        }
    }
    comb.emplace_back(std::uint16_t(x), std::u32string(1, cp));
    row[x].attrs |= attr::kHasCombining;
}

// ---- motion and scrolling ----

void Terminal::lineFeed() {
    m_pendingWrap = false;
    if (m_y == m_bottom)
        scrollUp(1);
    else if (m_y < m_rows - 1)
        ++m_y;
}

void Terminal::reverseIndex() {
    m_pendingWrap = false;
    if (m_y == m_top)
        scrollDown(1);
    else if (m_y > 0)
        --m_y;
}

void Terminal::scrollUp(int n) {
    n = std::min(n, m_bottom - m_top + 1);
    if (n <= 0)
        return;
    if (m_grid == &m_main && m_top == 0 && m_bottom == m_rows - 1) {
        keepInHistory(n);
        m_linesScrolled += std::uint64_t(n);
    }
    m_grid->scrollUp(m_top, m_bottom, n, m_style.bg);
}

void Terminal::keepInHistory(int n) {
    for (int i = 0; i < n; ++i)
        m_history.push(m_main.row(i), m_main.extent(i), m_main.wrapped(i), m_main.combining(i));
}

void Terminal::scrollDown(int n) {
    m_grid->scrollDown(m_top, m_bottom, n, m_style.bg);
}

void Terminal::moveTo(int x, int y) {
    m_pendingWrap = false;
    m_x = std::clamp(x, 0, m_cols - 1);
    if (m_modes.origin)
        m_y = std::clamp(y, m_top, m_bottom);
    else
        m_y = std::clamp(y, 0, m_rows - 1);
}

void Terminal::execute(std::uint8_t c) {
    switch (c) {
    case 0x08: // BS
        if (m_pendingWrap)
            m_pendingWrap = false;
        else if (m_x > 0)
            --m_x;
        break;
    case 0x09: { // HT
        int x = m_x + 1;
        while (x < m_cols - 1 && !m_tabs[std::size_t(x)])
            ++x;
        m_x = std::min(x, m_cols - 1);
        m_pendingWrap = false;
        break;
    }
    case 0x0A:
    case 0x0B:
    case 0x0C:
        lineFeed();
        if (m_modes.newLine)
            m_x = 0;
        break;
    case 0x0D:
        m_x = 0;
        m_pendingWrap = false;
        break;
    case 0x0E:
        m_gl = 1;
        break;
    case 0x0F:
        m_gl = 0;
        break;
    default:
        break; // BEL and the rest are not used
    }
}

// ---- ESC ----

void Terminal::escDispatch(char inter, char final) {
    if (inter == '(' || inter == ')') {
        m_g[inter == '(' ? 0 : 1] = final == '0';
        return;
    }
    if (inter == '#') {
        if (final == '8') { // DECALN
            m_top = 0;
            m_bottom = m_rows - 1;
            for (int y = 0; y < m_rows; ++y) {
                m_grid->eraseRow(y, color::kDefault);
                Cell* r = m_grid->row(y);
                for (int x = 0; x < m_cols; ++x)
                    r[x].ch = 'E';
                m_grid->touch(y, m_cols);
            }
            moveTo(0, 0);
        }
        return;
    }
    if (inter != 0)
        return;
    switch (final) {
    case '7':
        saveCursor();
        break;
    case '8':
        restoreCursor();
        break;
    case 'D':
        lineFeed();
        break;
    case 'E':
        lineFeed();
        m_x = 0;
        break;
    case 'H':
        m_tabs[std::size_t(m_x)] = 1;
        break;
    case 'M':
        reverseIndex();
        break;
    case 'c':
        fullReset();
        break;
    case '=':
        m_modes.applicationKeypad = true;
        break;
    case '>':
        m_modes.applicationKeypad = false;
        break;
    case 'Z':
        reply("\x1b[?62;22c");
        break;
    default:
        break;
    }
}

// ---- CSI ----

void Terminal::csiDispatch(const CsiParams& p, char final) {
    const int n1 = std::min(p.get(0, 1), 65535);
    if (p.prefix == '?') {
        if (p.intermediate == '$' && final == 'p') { // DECRQM
            int mode = p.raw(0);
            reply("\x1b[?" + std::to_string(mode) + ";" + std::to_string(privateModeState(mode)) + "$y");
            return;
        }
        if (p.intermediate)
            return;
        switch (final) {
        case 'h':
        case 'l':
            for (int i = 0; i < p.count; ++i)
                setPrivateMode(p.raw(i), final == 'h');
            break;
        case 'J':
            eraseInDisplay(std::max(p.raw(0), 0));
            break;
        case 'K':
            eraseInLine(std::max(p.raw(0), 0));
            break;
        case 'n':
            if (p.raw(0) == 6)
                reply("\x1b[?" + std::to_string(m_y + 1 - (m_modes.origin ? m_top : 0)) + ";" +
                      std::to_string(m_x + 1) + "R");
            break;
        default:
            break;
        }
        return;
    }
    if (p.prefix == '>') {
        if (final == 'c' && p.get(0, 0) == 0)
            reply("\x1b[>1;10;0c");
        return;
    }
    if (p.prefix)
        return;
    if (p.intermediate == ' ') {
        if (final == 'q') {
            int s = std::max(p.raw(0), 0);
            m_cursorShape = s <= 2 ? CursorShape::Block : s <= 4 ? CursorShape::Underline : CursorShape::Bar;
        }
        return;
    }
    if (p.intermediate == '!') {
        if (final == 'p')
            softReset();
        return;
    }
    if (p.intermediate == '$') {
        if (final == 'p') {
            int mode = p.raw(0);
            int state = mode == 4 ? (m_modes.insert ? 1 : 2) : mode == 20 ? (m_modes.newLine ? 1 : 2) : 0;
            reply("\x1b[" + std::to_string(mode) + ";" + std::to_string(state) + "$y");
        }
        return;
    }
    if (p.intermediate)
        return;

    const int originTop = m_modes.origin ? m_top : 0;
    switch (final) {
    case '@':
        m_pendingWrap = false;
        m_grid->insertCells(m_y, m_x, n1, m_style.bg);
        break;
    case 'A': {
        int limit = m_y >= m_top ? m_top : 0;
        moveTo(m_x, std::max(m_y - n1, limit));
        break;
    }
    case 'B':
    case 'e': {
        int limit = m_y <= m_bottom ? m_bottom : m_rows - 1;
        moveTo(m_x, std::min(m_y + n1, limit));
        break;
    }
    case 'C':
    case 'a':
        moveTo(m_x + n1, m_y);
        break;
    case 'D':
        moveTo(m_x - n1, m_y);
        break;
    case 'E': {
        int limit = m_y <= m_bottom ? m_bottom : m_rows - 1;
        moveTo(0, std::min(m_y + n1, limit));
        break;
    }
    case 'F': {
        int limit = m_y >= m_top ? m_top : 0;
        moveTo(0, std::max(m_y - n1, limit));
        break;
    }
    case 'G':
    case '`':
        moveTo(n1 - 1, m_y);
        break;
    case 'H':
    case 'f':
        moveTo(p.get(1, 1) - 1, n1 - 1 + originTop);
        break;
    case 'I':
        for (int i = 0; i < std::min(n1, m_cols); ++i)
            execute(0x09);
        break;
    case 'J':
        eraseInDisplay(std::max(p.raw(0), 0));
        break;
    case 'K':
        eraseInLine(std::max(p.raw(0), 0));
        break;
    case 'L':
        if (m_y >= m_top && m_y <= m_bottom) {
            m_grid->scrollDown(m_y, m_bottom, n1, m_style.bg);
            m_x = 0;
            m_pendingWrap = false;
        }
        break;
    case 'M':
        if (m_y >= m_top && m_y <= m_bottom) {
            m_grid->scrollUp(m_y, m_bottom, n1, m_style.bg);
            m_x = 0;
            m_pendingWrap = false;
        }
        break;
    case 'P':
        m_pendingWrap = false;
        m_grid->deleteCells(m_y, m_x, n1, m_style.bg);
        break;
    case 'S':
        scrollUp(n1);
        break;
    case 'T':
        if (p.count <= 1)
            scrollDown(n1);
        break;
    case 'X':
        m_pendingWrap = false;
        m_grid->erase(m_y, m_x, m_x + n1, m_style.bg);
        break;
    case 'Z':
        for (int i = 0; i < std::min(n1, m_cols) && m_x > 0; ++i) {
            --m_x;
            while (m_x > 0 && !m_tabs[std::size_t(m_x)])
                --m_x;
        }
        m_pendingWrap = false;
        break;
    case 'b':
        if (m_lastChar) {
            int count = std::min(n1, m_cols * m_rows);
            for (int i = 0; i < count; ++i)
                printCell(m_lastChar, m_lastWidth);
        }
        break;
    case 'c':
        if (p.get(0, 0) == 0)
            reply("\x1b[?62;22c");
        break;
    case 'd':
        moveTo(m_x, n1 - 1 + originTop);
        break;
    case 'g':
        if (p.get(0, 0) == 0)
            m_tabs[std::size_t(m_x)] = 0;
        else if (p.get(0, 0) == 3)
            std::fill(m_tabs.begin(), m_tabs.end(), 0);
        break;
    case 'h':
    case 'l':
        setMode(p, final == 'h');
        break;
    case 'm':
        selectGraphicRendition(p);
        break;
    case 'n':
        if (p.raw(0) == 5)
            reply("\x1b[0n");
        else if (p.raw(0) == 6)
            reply("\x1b[" + std::to_string(m_y + 1 - originTop) + ";" + std::to_string(m_x + 1) + "R");
        break;
    case 'r': {
        int top = p.get(0, 1) - 1;
        int bottom = std::min(p.get(1, m_rows), m_rows) - 1;
        if (top < bottom) {
            m_top = top;
            m_bottom = bottom;
            moveTo(0, m_modes.origin ? m_top : 0);
        }
        break;
    }
    case 's':
        saveCursor();
        break;
    case 'u':
        restoreCursor();
        break;
    case 't':
        // Only the size report: title reports would let the remote side type into the shell.
        if (p.raw(0) == 18)
            reply("\x1b[8;" + std::to_string(m_rows) + ";" + std::to_string(m_cols) + "t");
        break;
    default:
        break;
    }
}

void Terminal::setMode(const CsiParams& p, bool on) {
    for (int i = 0; i < p.count; ++i) {
        if (p.raw(i) == 4)
            m_modes.insert = on;
        else if (p.raw(i) == 20)
            m_modes.newLine = on;
    }
}

void Terminal::setPrivateMode(int mode, bool on) {
    switch (mode) {
    case 1:
        m_modes.applicationCursor = on;
        break;
    case 5:
        m_modes.reverseVideo = on;
        break;
    case 6:
        m_modes.origin = on;
        moveTo(0, on ? m_top : 0);
        break;
    case 7:
        m_modes.autowrap = on;
        break;
    case 25:
        m_modes.cursorVisible = on;
        break;
    case 66:
        m_modes.applicationKeypad = on;
        break;
    case 47:
    case 1047:
        if (on)
            enterAlternate(false);
        else {
            if (mode == 1047 && alternateScreen())
                m_alt.clear();
            leaveAlternate();
        }
        break;
    case 1048:
        if (on)
            saveCursor();
        else
            restoreCursor();
        break;
    case 1049:
        if (on) {
            if (!alternateScreen()) {
                saveCursor();
                enterAlternate(true);
            }
        } else if (alternateScreen()) {
            leaveAlternate();
            restoreCursor();
        }
        break;
    case 1000:
        m_modes.mouse = on ? MouseTracking::Click : MouseTracking::Off;
        break;
    case 1002:
        m_modes.mouse = on ? MouseTracking::Drag : MouseTracking::Off;
        break;
    case 1003:
        m_modes.mouse = on ? MouseTracking::Any : MouseTracking::Off;
        break;
    case 1004:
        m_modes.focusEvents = on;
        break;
    case 1006:
        m_modes.sgrMouse = on;
        break;
    case 2004:
        m_modes.bracketedPaste = on;
        break;
    case 2026:
        m_modes.synchronizedOutput = on;
        break;
    default:
        break;
    }
}

int Terminal::privateModeState(int mode) const {
    auto s = [](bool b) { return b ? 1 : 2; };
    switch (mode) {
    case 1:
        return s(m_modes.applicationCursor);
    case 5:
        return s(m_modes.reverseVideo);
    case 6:
        return s(m_modes.origin);
    case 7:
        return s(m_modes.autowrap);
    case 25:
        return s(m_modes.cursorVisible);
    case 66:
        return s(m_modes.applicationKeypad);
    case 47:
    case 1047:
    case 1049:
        return s(alternateScreen());
    case 1000:
        return s(m_modes.mouse == MouseTracking::Click);
    case 1002:
        return s(m_modes.mouse == MouseTracking::Drag);
    case 1003:
        return s(m_modes.mouse == MouseTracking::Any);
    case 1004:
        return s(m_modes.focusEvents);
    case 1006:
        return s(m_modes.sgrMouse);
    case 2004:
        return s(m_modes.bracketedPaste);
    case 2026:
        return s(m_modes.synchronizedOutput);
    default:
        return 0;
    }
}

void Terminal::selectGraphicRendition(const CsiParams& p) {
    if (p.count == 0) {
        m_style = Style{};
        return;
    }
    for (int i = 0; i < p.count; ++i) {
        if (p.isSub(i))
            continue; // sub-parameters of something not understood
        const int v = std::max(p.raw(i), 0);
        auto& a = m_style.attrs;
        switch (v) {
        case 0:
            m_style = Style{};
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
            m_style.fg = color::kDefault;
            break;
        case 49:
            m_style.bg = color::kDefault;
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
                m_style.fg = c;
            else if (ok && v == 48)
                m_style.bg = c;
            break;
        }
        default:
            if (v >= 30 && v <= 37)
                m_style.fg = color::indexed(v - 30);
            else if (v >= 40 && v <= 47)
                m_style.bg = color::indexed(v - 40);
            else if (v >= 90 && v <= 97)
                m_style.fg = color::indexed(v - 90 + 8);
            else if (v >= 100 && v <= 107)
                m_style.bg = color::indexed(v - 100 + 8);
            break;
        }
    }
}

void Terminal::eraseInDisplay(int mode) {
    m_pendingWrap = false;
    const std::uint32_t bg = m_style.bg;
    switch (mode) {
    case 0:
        eraseInLine(0);
        for (int y = m_y + 1; y < m_rows; ++y)
            m_grid->eraseRow(y, bg);
        break;
    case 1:
        for (int y = 0; y < m_y; ++y)
            m_grid->eraseRow(y, bg);
        eraseInLine(1);
        break;
    case 2:
        for (int y = 0; y < m_rows; ++y)
            m_grid->eraseRow(y, bg);
        break;
    case 3:
        if (m_grid == &m_main)
            m_history.clear();
        break;
    default:
        break;
    }
}

void Terminal::eraseInLine(int mode) {
    m_pendingWrap = false;
    switch (mode) {
    case 0:
        m_grid->erase(m_y, m_x, m_cols, m_style.bg);
        m_grid->setWrapped(m_y, false);
        break;
    case 1:
        m_grid->erase(m_y, 0, m_x + 1, m_style.bg);
        break;
    case 2:
        m_grid->erase(m_y, 0, m_cols, m_style.bg);
        m_grid->setWrapped(m_y, false);
        break;
    default:
        break;
    }
}

// ---- cursor save, screens, resets ----

void Terminal::saveCursor() {
    SavedCursor& s = m_saved[alternateScreen() ? 1 : 0];
    s.x = m_x;
    s.y = m_y;
    s.pendingWrap = m_pendingWrap;
    s.style = m_style;
    s.origin = m_modes.origin;
    s.g[0] = m_g[0];
    s.g[1] = m_g[1];
    s.gl = m_gl;
}

void Terminal::restoreCursor() {
    const SavedCursor& s = m_saved[alternateScreen() ? 1 : 0];
    m_modes.origin = s.origin;
    m_x = std::clamp(s.x, 0, m_cols - 1);
    m_y = std::clamp(s.y, 0, m_rows - 1);
    m_pendingWrap = s.pendingWrap && m_x == m_cols - 1;
    m_style = s.style;
    m_g[0] = s.g[0];
    m_g[1] = s.g[1];
    m_gl = s.gl;
}

void Terminal::enterAlternate(bool clear) {
    if (alternateScreen())
        return;
    m_grid = &m_alt;
    if (clear)
        m_alt.clear();
}

void Terminal::leaveAlternate() {
    m_grid = &m_main;
}

void Terminal::softReset() {
    m_modes.insert = false;
    m_modes.origin = false;
    m_modes.autowrap = true;
    m_modes.cursorVisible = true;
    m_modes.applicationCursor = false;
    m_modes.applicationKeypad = false;
    m_top = 0;
    m_bottom = m_rows - 1;
    m_style = Style{};
    m_g[0] = m_g[1] = false;
    m_gl = 0;
    m_pendingWrap = false;
    m_saved[0] = m_saved[1] = SavedCursor{};
}

void Terminal::fullReset() {
    leaveAlternate();
    m_main.clear();
    m_alt.clear();
    softReset();
    m_modes = Modes{};
    m_cursorShape = CursorShape::Block;
    m_x = m_y = 0;
    m_lastChar = 0;
    resetTabStops();
}

void Terminal::resetTabStops() {
    m_tabs.assign(std::size_t(m_cols), 0);
    for (int x = 8; x < m_cols; x += 8)
        m_tabs[std::size_t(x)] = 1;
}

// ---- OSC ----

void Terminal::oscDispatch(std::string_view body, bool bel) {
    std::string_view code = body;
    std::vector<std::string_view> args;
    std::size_t semi = body.find(';');
    if (semi != std::string_view::npos) {
        code = body.substr(0, semi);
        std::string_view rest = body.substr(semi + 1);
        while (true) {
            std::size_t next = rest.find(';');
            args.push_back(rest.substr(0, next));
            if (next == std::string_view::npos)
                break;
            rest.remove_prefix(next + 1);
        }
    }
    if (code == "0" || code == "1" || code == "2")
        return; // titles are not shown
    if (code == "52")
        return; // the remote side does not get to write the clipboard
    if (code == "10" || code == "11") {
        // OSC 10;?;? asks for foreground then background.
        int c = code == "10" ? 10 : 11;
        for (std::string_view a : args) {
            if (c > 11)
                break;
            if (a == "?")
                reply(colorReply(c, c == 10 ? m_defaultFg : m_defaultBg, bel));
            ++c;
        }
        return;
    }
    if (onPrivateOsc)
        onPrivateOsc(code, args);
}

// ---- size ----

// ys: the row coordinates tied to this grid, the one the trimming keeps in view first.
void Terminal::resizeGrid(Grid& grid, int cols, int rows, const std::vector<int*>& ys) {
    int cy = *ys.front();
    const int oldRows = grid.rows();
    int shift = 0;
    if (rows < oldRows) {
        int excess = oldRows - rows;
        // Blank rows below the cursor go first, then rows at the top.
        int bottom = oldRows - 1;
        while (excess > 0 && bottom > cy) {
            const Cell* r = grid.row(bottom);
            bool blank = grid.combining(bottom).empty();
            for (int x = 0; blank && x < grid.cols(); ++x)
                blank = r[x].ch == 0 && r[x].bg == color::kDefault;
            if (!blank)
                break;
            --bottom;
            --excess;
        }
        if (excess > 0) {
            if (&grid == &m_main)
                keepInHistory(excess);
            grid.scrollUp(0, oldRows - 1, excess, color::kDefault);
            shift = -excess;
        }
        grid.resize(cols, rows);
    } else {
        grid.resize(cols, rows);
        int pull = &grid == &m_main ? std::min(rows - oldRows, m_history.size()) : 0;
        if (pull > 0) {
            grid.scrollDown(0, rows - 1, pull, color::kDefault);
            RowView rv;
            for (int y = pull - 1; y >= 0; --y) {
                m_history.popNewest(cols, rv);
                std::copy(rv.cells.begin(), rv.cells.end(), grid.row(y));
                grid.touch(y, cols);
                grid.setWrapped(y, rv.wrapped);
                grid.combining(y) = std::move(rv.combining);
            }
            shift = pull;
        }
    }
    for (int* y : ys)
        *y = std::clamp(*y + shift, 0, rows - 1);
}

// On a width change the main screen and its history are re-wrapped: soft-wrapped rows are joined
// into their lines and split again at the new width, and the cursor keeps its place in its line.
void Terminal::reflowMain(int cols, int rows, int& cx, int& cy) {
    struct Line {
        std::vector<Cell> cells;
        std::vector<std::pair<int, std::u32string>> combining; // by offset in the line
        int cursor = -1;                                       // offset of the cursor in this line
    };
    std::vector<Line> lines;
    const int oldCols = m_main.cols();
    const int historyRows = m_history.size();
    const int total = historyRows + m_main.rows();
    RowView row;
    bool continues = false;
    for (int i = 0; i < total; ++i) {
        if (i < historyRows) {
            m_history.read(i, oldCols, row);
        } else {
            const int y = i - historyRows;
            row.cells.assign(m_main.row(y), m_main.row(y) + oldCols);
            row.combining = m_main.combining(y);
            row.wrapped = m_main.wrapped(y);
        }
        if (!continues)
            lines.emplace_back();
        Line& line = lines.back();
        int n = oldCols;
        // A wrapped row may end in a blank left by a wide character that did not fit.
        while (n > 0 && row.cells[std::size_t(n - 1)] == Cell{})
            --n;
        const int base = int(line.cells.size());
        if (i == historyRows + cy)
            line.cursor = base + std::min(cx, oldCols - 1);
        line.cells.insert(line.cells.end(), row.cells.begin(), row.cells.begin() + n);
        for (auto& [col, marks] : row.combining)
            if (col < n)
                line.combining.emplace_back(base + col, std::move(marks));
        continues = row.wrapped;
    }

    // Re-wrap every line; remember where the cursor lands.
    struct NewRow {
        std::size_t line;
        int start, length;
        bool wrapped;
    };
    std::vector<NewRow> out;
    int cursorRow = 0, cursorCol = 0;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        Line& line = lines[li];
        int len = int(line.cells.size());
        while (len > 0 && line.cells[std::size_t(len - 1)].ch <= U' ' &&
               line.cells[std::size_t(len - 1)].bg == color::kDefault &&
               !(line.cells[std::size_t(len - 1)].attrs & attr::kWideTail))
            --len;
        const std::size_t first = out.size();
        int pos = 0;
        do {
            int n = std::min(cols, len - pos);
            if (n == cols && n > 1 && (line.cells[std::size_t(pos + n - 1)].attrs & attr::kWideHead))
                --n; // keep both halves of a wide character on one row
            if (n == 1 && cols == 1 && (line.cells[std::size_t(pos)].attrs & attr::kWideHead))
                line.cells[std::size_t(pos)].attrs &= ~attr::kWideHead; // cannot fit anywhere: shown narrow
            if (n <= 0)
                n = std::min(1, len - pos);
            out.push_back({li, pos, n, false});
            pos += n;
            if (pos < len && (line.cells[std::size_t(pos)].attrs & attr::kWideTail) && cols == 1)
                ++pos;
        } while (pos < len);
        for (std::size_t r = first; r + 1 < out.size(); ++r)
            out[r].wrapped = true;
        if (line.cursor >= 0) {
            std::size_t r = first;
            while (r + 1 < out.size() && line.cursor >= out[r + 1].start)
                ++r;
            cursorRow = int(r);
            cursorCol = std::min(line.cursor - out[r].start, cols - 1);
        }
    }
    // Blank rows below the cursor are not worth keeping.
    while (int(out.size()) > cursorRow + 1 && out.back().length == 0)
        out.pop_back();

    const int top = std::max(0, int(out.size()) - rows);
    m_history.clear();
    m_main.resize(cols, rows);
    m_main.clear();
    auto fill = [&](const NewRow& nr, Cell* dst, Combining& comb) {
        const Line& line = lines[nr.line];
        std::copy(line.cells.begin() + nr.start, line.cells.begin() + nr.start + nr.length, dst);
        if (nr.length > 0 && (dst[0].attrs & attr::kWideTail))
            dst[0] = Cell{};
        comb.clear();
        for (const auto& [col, marks] : line.combining)
            if (col >= nr.start && col < nr.start + nr.length)
                comb.emplace_back(std::uint16_t(col - nr.start), marks);
    };
    std::vector<Cell> scratch(static_cast<std::size_t>(cols));
    Combining comb;
    for (int r = std::max(0, top - m_history.capacity()); r < top; ++r) {
        std::fill(scratch.begin(), scratch.end(), Cell{});
        fill(out[std::size_t(r)], scratch.data(), comb);
        m_history.push(scratch.data(), cols, out[std::size_t(r)].wrapped, comb);
    }
    for (int r = top; r < int(out.size()); ++r) {
        const int y = r - top;
        fill(out[std::size_t(r)], m_main.row(y), m_main.combining(y));
        m_main.setWrapped(y, out[std::size_t(r)].wrapped);
        m_main.touch(y, cols);
    }
    cy = std::clamp(cursorRow - top, 0, rows - 1);
    cx = std::clamp(cursorCol, 0, cols - 1);
}

void Terminal::resize(int cols, int rows) {
    cols = std::clamp(cols, 1, kMaxCols);
    rows = std::clamp(rows, 1, kMaxRows);
    if (cols == m_cols && rows == m_rows)
        return;
    ++m_changes;
    if (alternateScreen()) {
        if (cols != m_cols)
            reflowMain(cols, rows, m_saved[0].x, m_saved[0].y);
        else
            resizeGrid(m_main, cols, rows, {&m_saved[0].y});
        resizeGrid(m_alt, cols, rows, {&m_y, &m_saved[1].y});
    } else {
        if (cols != m_cols) {
            reflowMain(cols, rows, m_x, m_y);
            m_saved[0].y = std::clamp(m_saved[0].y, 0, rows - 1);
        } else {
            resizeGrid(m_main, cols, rows, {&m_y, &m_saved[0].y});
        }
        resizeGrid(m_alt, cols, rows, {&m_saved[1].y});
    }
    m_cols = cols;
    m_rows = rows;
    m_top = 0;
    m_bottom = rows - 1;
    const int oldCols = int(m_tabs.size());
    m_tabs.resize(std::size_t(cols), 0);
    for (int x = oldCols; x < cols; ++x)
        m_tabs[std::size_t(x)] = x % 8 == 0 ? 1 : 0;
    m_x = std::clamp(m_x, 0, cols - 1);
    m_saved[0].x = std::clamp(m_saved[0].x, 0, cols - 1);
    m_saved[1].x = std::clamp(m_saved[1].x, 0, cols - 1);
    m_pendingWrap = false;
    if (onResize)
        onResize(cols, rows);
}

// ---- reading ----

void Terminal::readLine(int line, RowView& out) const {
    if (line < 0) {
        m_history.read(historySize() + line, m_cols, out);
        return;
    }
    line = std::min(line, m_rows - 1);
    out.cells.assign(m_grid->row(line), m_grid->row(line) + m_cols);
    out.combining = m_grid->combining(line);
    out.wrapped = m_grid->wrapped(line);
}

void Terminal::appendRowText(std::string& out, const Cell* cells, int n, const Combining& comb,
                             bool wrapped) const {
    int end = n;
    if (wrapped) {
        while (end > 0 && cells[end - 1].ch == 0 && !(cells[end - 1].attrs & attr::kWideTail))
            --end;
    } else {
        while (end > 0 && (cells[end - 1].ch == 0 || cells[end - 1].ch == ' ') &&
               !(cells[end - 1].attrs & attr::kWideTail))
            --end;
    }
    for (int x = 0; x < end; ++x) {
        const Cell& c = cells[x];
        if (c.attrs & attr::kWideTail)
            continue;
        appendUtf8(out, c.ch == 0 ? U' ' : c.ch);
        if (c.attrs & attr::kHasCombining)
            for (const auto& [col, marks] : comb)
                if (col == x)
                    for (char32_t m : marks)
                        appendUtf8(out, m);
    }
}

std::string Terminal::lineText(int line) const {
    RowView rv;
    readLine(line, rv);
    std::string s;
    appendRowText(s, rv.cells.data(), int(rv.cells.size()), rv.combining, false);
    return s;
}

std::string Terminal::bufferText() const {
    std::string out;
    bool first = true;
    bool prevWrapped = false;
    RowView rv;
    auto emit = [&](const Cell* cells, int n, const Combining& comb, bool wrapped) {
        if (!first && !prevWrapped)
            out.push_back('\n');
        first = false;
        appendRowText(out, cells, n, comb, wrapped);
        prevWrapped = wrapped;
    };
    for (int i = 0; i < historySize(); ++i) {
        m_history.read(i, m_cols, rv);
        emit(rv.cells.data(), int(rv.cells.size()), rv.combining, rv.wrapped);
    }
    for (int y = 0; y < m_rows; ++y)
        emit(m_grid->row(y), m_cols, m_grid->combining(y), m_grid->wrapped(y));
    return out;
}

std::string Terminal::screenText() const {
    std::string out;
    for (int y = 0; y < m_rows; ++y) {
        appendRowText(out, m_grid->row(y), m_cols, m_grid->combining(y), false);
        out.push_back('\n');
    }
    return out;
}

std::string Terminal::textBetween(int line0, int col0, int line1, int col1) const {
    if (line1 < line0 || (line1 == line0 && col1 < col0)) {
        std::swap(line0, line1);
        std::swap(col0, col1);
    }
    line0 = std::max(line0, -historySize());
    line1 = std::min(line1, m_rows - 1);
    std::string out;
    RowView rv;
    bool prevWrapped = false;
    for (int line = line0; line <= line1; ++line) {
        readLine(line, rv);
        int from = line == line0 ? std::clamp(col0, 0, m_cols) : 0;
        int to = line == line1 ? std::clamp(col1, 0, m_cols) : m_cols;
        if (line != line0 && !prevWrapped)
            out.push_back('\n');
        if (from < to) {
            Combining comb;
            for (auto& e : rv.combining)
                if (e.first >= from)
                    comb.emplace_back(std::uint16_t(e.first - from), e.second);
            appendRowText(out, rv.cells.data() + from, to - from, comb, rv.wrapped && to == m_cols);
        }
        prevWrapped = rv.wrapped;
    }
    return out;
}

// ---- input ----

void Terminal::sendKey(Key key, unsigned modifiers) {
    KeyModes km{m_modes.applicationCursor, m_modes.applicationKeypad, m_modes.newLine};
    reply(encodeKey(key, modifiers, km));
}

void Terminal::sendChar(char32_t ch, unsigned modifiers) {
    reply(encodeChar(ch, modifiers));
}

void Terminal::sendKeypad(char key) {
    KeyModes km{m_modes.applicationCursor, m_modes.applicationKeypad, m_modes.newLine};
    reply(encodeKeypad(key, km));
}

void Terminal::sendText(std::string_view utf8) {
    reply(utf8);
}

void Terminal::paste(std::string_view utf8) {
    reply(encodePaste(utf8, m_modes.bracketedPaste));
}

bool Terminal::sendMouse(MouseButton button, MouseEvent event, int col, int row, unsigned modifiers) {
    const MouseTracking t = m_modes.mouse;
    if (t == MouseTracking::Off)
        return false;
    const bool wheel = button == MouseButton::WheelUp || button == MouseButton::WheelDown;
    if (event == MouseEvent::Motion) {
        if (t == MouseTracking::Click || (t == MouseTracking::Drag && button == MouseButton::None))
            return false;
    }
    if (wheel && event != MouseEvent::Press)
        return false;
    int cb = 0;
    switch (button) {
    case MouseButton::Left:
        cb = 0;
        break;
    case MouseButton::Middle:
        cb = 1;
        break;
    case MouseButton::Right:
        cb = 2;
        break;
    case MouseButton::None:
        cb = 3;
        break;
    case MouseButton::WheelUp:
        cb = 64;
        break;
    case MouseButton::WheelDown:
        cb = 65;
        break;
    }
    if (event == MouseEvent::Release && !m_modes.sgrMouse)
        cb = 3;
    if (modifiers & modifier::kShift)
        cb += 4;
    if (modifiers & modifier::kAlt)
        cb += 8;
    if (modifiers & modifier::kCtrl)
        cb += 16;
    if (event == MouseEvent::Motion)
        cb += 32;
    col = std::clamp(col, 0, m_cols - 1) + 1;
    row = std::clamp(row, 0, m_rows - 1) + 1;
    if (m_modes.sgrMouse) {
        reply("\x1b[<" + std::to_string(cb) + ";" + std::to_string(col) + ";" + std::to_string(row) +
              (event == MouseEvent::Release ? "m" : "M"));
        return true;
    }
    if (col > 223 || row > 223)
        return false; // not expressible in the legacy encoding
    std::string s = "\x1b[M";
    s.push_back(char(32 + cb));
    s.push_back(char(32 + col));
    s.push_back(char(32 + row));
    reply(s);
    return true;
}

void Terminal::sendFocus(bool focused) {
    if (m_modes.focusEvents)
        reply(focused ? "\x1b[I" : "\x1b[O");
}

} // namespace otterterm::terminal
