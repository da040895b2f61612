#include "core/terminal/terminal.h"

#include "core/terminal/char_width.h"
#include "core/terminal/reflow.h"
#include "core/terminal/utf8.h"

#include <algorithm>

namespace otterterm::terminal {
namespace {

// DEC special graphics for 0x5F..0x7E. The blank is a plain space, as in xterm, so it copies as one.
constexpr char32_t kDecGraphics[32] = {
    0x0020, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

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
    changed();
}

void Terminal::clearScrollback() {
    ++m_changes;
    m_history.clear();
    changed();
}

void Terminal::changed() {
    if (onChanged)
        onChanged();
}

void Terminal::setDefaultColors(std::uint32_t foreground, std::uint32_t background) {
    m_defaultFg = foreground & 0xFFFFFF;
    m_defaultBg = background & 0xFFFFFF;
}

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
    char32_t last = 0;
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
        m_grid->writeAscii(m_y, x, text, k, m_style);
        last = static_cast<unsigned char>(text[k - 1]);
        m_x += int(k);
        text += k;
        length -= k;
        if (m_x >= m_cols) {
            m_x = m_cols - 1;
            m_pendingWrap = true;
        }
    }
    m_lastChar = last;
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
    const bool wasPending = m_pendingWrap;
    if (m_pendingWrap) {
        if (m_modes.autowrap)
            wrapToNextLine();
        m_pendingWrap = false;
    }
    if (w == 2 && m_x == m_cols - 1) {
        // A wide character that does not fit wraps and leaves the last column as it was. Without
        // autowrap xterm drops it, unless it follows a wide character: then it takes that one's
        // place, as a narrow one takes the last column.
        if (m_modes.autowrap) {
            wrapToNextLine();
        } else if (m_lastChar && m_lastWidth == 2 && m_cols >= 3) {
            m_x = wasPending ? m_cols - 2 : m_cols - 3;
        } else {
            // Dropped: a repeat of it writes nothing, and a wide character after it has no place
            // to take either.
            m_lastChar = 0;
            return;
        }
    }
    if (m_modes.insert)
        m_grid->insertCells(m_y, m_x, w, m_style.bg);
    const std::uint8_t width = std::uint8_t(w);
    m_grid->writeCharacters(m_y, m_x, &cp, &width, 1, w, m_style);
    m_x += w;
    if (m_x >= m_cols) {
        // Set even without autowrap, as xterm does: turning autowrap on before the next
        // character makes that one wrap.
        m_x = m_cols - 1;
        m_pendingWrap = true;
    }
    m_lastChar = cp;
    m_lastWidth = w;
}

void Terminal::printRun(const char32_t* cps, std::size_t count, const char* utf8) {
    for (std::size_t i = 0; i < count;) {
        i += printStretch(cps + i, count - i, utf8);
        if (i == count)
            break;
        const int w = charWidth(cps[i]);
        if (w == 0)
            combine(cps[i]);
        else
            printCell(cps[i], w);
        utf8 += utf8Length(cps[i]);
        ++i;
    }
}

// The leading characters of a run that fit on the row before its last column, written with one
// check of the row; the rest (marks, the margin, insert mode) goes through printCell. Returns
// how many were written, and moves utf8 past them.
std::size_t Terminal::printStretch(const char32_t* cps, std::size_t count, const char*& utf8) {
    if (m_pendingWrap || m_modes.insert)
        return 0;
    std::uint8_t widths[256];
    count = std::min<std::size_t>(count, sizeof widths);
    int end = m_x;
    std::size_t n = 0;
    std::size_t bytes = 0;
    for (; n < count; ++n) {
        const int w = charWidth(cps[n]);
        if (w == 0 || end + w >= m_cols)
            break;
        widths[n] = std::uint8_t(w);
        end += w;
        bytes += utf8Length(cps[n]);
    }
    if (n == 0)
        return 0;
    m_grid->writeCharacters(m_y, m_x, cps, widths, n, end - m_x, m_style, std::string_view(utf8, bytes));
    utf8 += bytes;
    m_x = end;
    m_lastChar = cps[n - 1];
    m_lastWidth = widths[n - 1];
    return n;
}

void Terminal::combine(char32_t cp) {
    const int x = m_pendingWrap ? m_x : m_x - 1;
    if (x >= 0)
        m_grid->addMark(m_y, x, cp);
}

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
    const Grid& main = m_main;
    for (int i = 0; i < n; ++i) {
        if (main.packed(i).valid())
            m_history.push(main.packed(i), m_cols, main.wrapped(i));
        else
            m_history.push(main.row(i), main.extent(i), main.wrapped(i), main.combining(i));
    }
}

void Terminal::scrollDown(int n) {
    m_grid->scrollDown(m_top, m_bottom, n, m_style.bg);
}

void Terminal::setCursor(int x, int y) {
    m_pendingWrap = false;
    m_x = std::clamp(x, 0, m_cols - 1);
    m_y = std::clamp(y, 0, m_rows - 1);
}

void Terminal::moveTo(int x, int y) {
    setCursor(x, m_modes.origin ? std::clamp(y, m_top, m_bottom) : y);
}

// Relative moves keep to the scroll region when they start inside it, and to the screen when
// they start outside (where a restore may leave the cursor even in origin mode).
void Terminal::cursorUp(int n) {
    const int limit = m_y >= m_top ? m_top : 0;
    setCursor(m_x, std::max(m_y - n, limit));
}

void Terminal::cursorDown(int n) {
    const int limit = m_y <= m_bottom ? m_bottom : m_rows - 1;
    setCursor(m_x, std::min(m_y + n, limit));
}

void Terminal::cursorForward(int n) {
    setCursor(m_x + n, m_y);
}

void Terminal::cursorBackward(int n) {
    setCursor(m_x - n, m_y);
}

// An absolute move, like CUP: in origin mode it brings a cursor above the region into it.
void Terminal::cursorToColumn(int x) {
    moveTo(x, m_y);
}

void Terminal::cursorToRow(int y) {
    moveTo(m_x, y + (m_modes.origin ? m_top : 0));
}

void Terminal::cursorToPosition(int y, int x) {
    moveTo(x, y + (m_modes.origin ? m_top : 0));
}

void Terminal::carriageReturn() {
    m_x = 0;
    m_pendingWrap = false;
}

// From the pending-wrap state too the cursor goes one column left of the last one, as in xterm.
void Terminal::backspace() {
    m_pendingWrap = false;
    if (m_x > 0)
        --m_x;
}

// A pending wrap stays: at the last column a tab does not move, and the next character wraps,
// as in xterm.
void Terminal::horizontalTab() {
    int x = m_x + 1;
    while (x < m_cols - 1 && !m_tabs[std::size_t(x)])
        ++x;
    m_x = std::min(x, m_cols - 1);
}

void Terminal::tabForward(int n) {
    for (int i = 0; i < std::min(n, m_cols); ++i)
        horizontalTab();
}

void Terminal::tabBackward(int n) {
    for (int i = 0; i < std::min(n, m_cols) && m_x > 0; ++i) {
        --m_x;
        while (m_x > 0 && !m_tabs[std::size_t(m_x)])
            --m_x;
    }
    m_pendingWrap = false;
}

void Terminal::setTabStop() {
    m_tabs[std::size_t(m_x)] = 1;
}

void Terminal::clearTabStops(int which) {
    if (which == 0)
        m_tabs[std::size_t(m_x)] = 0;
    else if (which == 3)
        std::fill(m_tabs.begin(), m_tabs.end(), 0);
}

void Terminal::newLine() {
    lineFeed();
    if (m_modes.newLine)
        m_x = 0;
}

void Terminal::setScrollRegion(int top, int bottom) {
    top -= 1;
    bottom = std::min(bottom, m_rows) - 1;
    if (top < bottom) {
        m_top = top;
        m_bottom = bottom;
        moveTo(0, m_modes.origin ? m_top : 0);
    }
}

void Terminal::insertLines(int n) {
    if (m_y >= m_top && m_y <= m_bottom) {
        m_grid->scrollDown(m_y, m_bottom, n, m_style.bg);
        carriageReturn();
    }
}

void Terminal::deleteLines(int n) {
    if (m_y >= m_top && m_y <= m_bottom) {
        m_grid->scrollUp(m_y, m_bottom, n, m_style.bg);
        carriageReturn();
    }
}

void Terminal::insertBlankCells(int n) {
    m_pendingWrap = false;
    m_grid->insertCells(m_y, m_x, n, m_style.bg);
}

void Terminal::deleteCells(int n) {
    m_pendingWrap = false;
    m_grid->deleteCells(m_y, m_x, n, m_style.bg);
}

void Terminal::eraseCells(int n) {
    m_pendingWrap = false;
    m_grid->erase(m_y, m_x, m_x + n, m_style.bg);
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

void Terminal::screenAlignmentTest() {
    // Like xterm (after DEC STD 070): the rendition goes back to normal, the colours stay.
    m_style.attrs = 0;
    m_modes.origin = false;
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

void Terminal::repeatLastCharacter(char32_t ch, int n) {
    if (!ch)
        return;
    const int w = m_lastWidth;
    int count = std::min(n, m_cols * m_rows);
    if (!m_modes.autowrap || m_cols < 2) {
        for (int i = 0; i < count; ++i)
            printCell(ch, w);
        m_lastChar = 0;
        return;
    }
    // With autowrap, whole stretches of a row at once; in insert mode the rest of the row moves
    // once per stretch, not once per character (a long repeat cost columns times more).
    const Cell head{ch, m_style.fg, m_style.bg, m_style.attrs | (w == 2 ? attr::kWideHead : 0)};
    const Cell tail{0, m_style.fg, m_style.bg, m_style.attrs | attr::kWideTail};
    while (count > 0) {
        if (m_pendingWrap) {
            wrapToNextLine();
            m_pendingWrap = false;
        }
        const int k = std::min(count, (m_cols - m_x) / w);
        if (k == 0) { // a wide character on the last column: printCell wraps it
            printCell(ch, w);
            --count;
            continue;
        }
        if (m_modes.insert)
            m_grid->insertCells(m_y, m_x, k * w, m_style.bg);
        Cell* row = m_grid->prepareWrite(m_y, m_x, m_x + k * w);
        if (w == 1) {
            std::fill_n(row + m_x, k, head);
        } else {
            for (int i = 0; i < k; ++i) {
                row[m_x + 2 * i] = head;
                row[m_x + 2 * i + 1] = tail;
            }
        }
        m_x += k * w;
        count -= k;
        if (m_x >= m_cols) {
            m_x = m_cols - 1;
            m_pendingWrap = true;
        }
    }
    m_lastChar = 0;
}

void Terminal::setMode(bool dec, int number, bool on) {
    const ModeEntry* mode = findMode(dec, number);
    if (!mode)
        return;
    if (mode->flag)
        m_modes.*(mode->flag) = on;
    switch (mode->effect) {
    case ModeEffect::None:
        break;
    case ModeEffect::HomeCursor:
        moveTo(0, on ? m_top : 0);
        break;
    case ModeEffect::AlternateScreen:
    case ModeEffect::AlternateScreenCleared:
        if (on) {
            enterAlternate();
        } else {
            if (mode->effect == ModeEffect::AlternateScreenCleared && alternateScreen())
                clearAlternate();
            leaveAlternate();
        }
        break;
    case ModeEffect::SavedCursor:
        if (on)
            saveCursor();
        else
            restoreCursor();
        break;
    case ModeEffect::AlternateScreenSavingCursor:
        // As in xterm, whichever screen is showing: set saves the cursor and clears the
        // alternate screen, reset restores the main screen's cursor.
        if (on) {
            saveCursor();
            enterAlternate();
            clearAlternate();
        } else {
            leaveAlternate();
            restoreCursor();
        }
        break;
    case ModeEffect::Mouse:
        m_modes.mouse = on ? mode->mouse : MouseTracking::Off;
        break;
    }
}

int Terminal::modeState(bool dec, int number) const {
    const ModeEntry* mode = findMode(dec, number);
    if (!mode)
        return 0;
    bool on = false;
    if (mode->flag) {
        on = m_modes.*(mode->flag);
    } else {
        switch (mode->effect) {
        case ModeEffect::AlternateScreen:
        case ModeEffect::AlternateScreenCleared:
        case ModeEffect::AlternateScreenSavingCursor:
            on = alternateScreen();
            break;
        case ModeEffect::Mouse:
            on = m_modes.mouse == mode->mouse;
            break;
        default:
            return 0;
        }
    }
    return on ? 1 : 2;
}

void Terminal::designateCharset(int g, bool decGraphics) {
    m_g[g] = decGraphics;
}

void Terminal::invokeCharset(int g) {
    m_gl = g;
}

// DECSCUSR: 0-2 block, 3-4 underline, 5-6 bar; 0 and the odd ones blink, as in xterm.
void Terminal::setCursorStyle(int decscusr) {
    m_cursorShape = decscusr <= 2   ? CursorShape::Block
                    : decscusr <= 4 ? CursorShape::Underline
                                    : CursorShape::Bar;
    m_cursorBlinks = decscusr == 0 || decscusr % 2 == 1;
}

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
    // The scroll region may have moved since the save. As in xterm, in origin mode the cursor
    // comes back no lower than the region's last row, and may come back above its first.
    if (m_modes.origin)
        m_y = std::min(m_y, m_bottom);
    m_pendingWrap = s.pendingWrap && m_x == m_cols - 1;
    m_style = s.style;
    m_g[0] = s.g[0];
    m_g[1] = s.g[1];
    m_gl = s.gl;
}

void Terminal::enterAlternate() {
    m_grid = &m_alt;
    m_grid->damageAll();
}

void Terminal::leaveAlternate() {
    m_grid = &m_main;
    m_grid->damageAll();
}

// Like erasing the display, it ends a pending wrap (xterm does the same).
void Terminal::clearAlternate() {
    m_alt.clear();
    m_pendingWrap = false;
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
    // Only the showing screen's saved cursor, as in xterm: a full reset shows the main screen
    // first, and the alternate screen keeps its own.
    m_saved[alternateScreen() ? 1 : 0] = SavedCursor{};
}

void Terminal::fullReset() {
    // The alternate screen keeps its text, as in xterm: it shows again when switched to without
    // clearing (mode 47).
    leaveAlternate();
    m_main.clear();
    softReset();
    m_modes = Modes{};
    m_cursorShape = CursorShape::Block;
    m_cursorBlinks = false;
    m_x = m_y = 0;
    m_pendingWrap = false;
    m_lastChar = 0;
    resetTabStops();
}

void Terminal::resetTabStops() {
    m_tabs.assign(std::size_t(m_cols), 0);
    for (int x = 8; x < m_cols; x += 8)
        m_tabs[std::size_t(x)] = 1;
}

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
                blank = r[x].isBlank();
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

void Terminal::resize(int cols, int rows) {
    cols = std::clamp(cols, 1, kMaxCols);
    rows = std::clamp(rows, 1, kMaxRows);
    if (cols == m_cols && rows == m_rows)
        return;
    ++m_changes;
    if (alternateScreen()) {
        if (cols != m_cols)
            reflow(m_main, m_history, cols, rows, m_saved[0].x, m_saved[0].y);
        else
            resizeGrid(m_main, cols, rows, {&m_saved[0].y});
        resizeGrid(m_alt, cols, rows, {&m_y, &m_saved[1].y});
    } else {
        if (cols != m_cols) {
            reflow(m_main, m_history, cols, rows, m_x, m_y);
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
    changed();
}

void Terminal::readLine(int line, RowView& out) const {
    if (line < 0) {
        m_history.read(historySize() + line, m_cols, out);
        return;
    }
    line = std::min(line, m_rows - 1);
    out.cells.assign(shown().row(line), shown().row(line) + m_cols);
    out.combining = shown().combining(line);
    out.wrapped = m_grid->wrapped(line);
}

// What the user typed, pasted or pointed at; never the hook for replies.
void Terminal::send(std::string_view bytes) {
    if (onInput)
        onInput(bytes);
}

void Terminal::sendKey(Key key, unsigned modifiers) {
    KeyModes km{m_modes.applicationCursor, m_modes.applicationKeypad, m_modes.newLine};
    send(encodeKey(key, modifiers, km));
}

void Terminal::sendChar(char32_t ch, unsigned modifiers) {
    send(encodeChar(ch, modifiers));
}

void Terminal::sendKeypad(char key) {
    KeyModes km{m_modes.applicationCursor, m_modes.applicationKeypad, m_modes.newLine};
    send(encodeKeypad(key, km));
}

void Terminal::sendText(std::string_view utf8) {
    send(utf8);
}

void Terminal::paste(std::string_view utf8) {
    send(encodePaste(utf8, m_modes.bracketedPaste));
}

bool Terminal::sendMouse(MouseButton button, MouseEvent event, int col, int row, unsigned modifiers) {
    const std::string report =
        encodeMouse(button, event, std::clamp(col, 0, m_cols - 1) + 1, std::clamp(row, 0, m_rows - 1) + 1,
                    modifiers, {m_modes.mouse, m_modes.sgrMouse});
    if (report.empty())
        return false;
    send(report);
    return true;
}

void Terminal::sendFocus(bool focused) {
    if (m_modes.focusEvents)
        send(focused ? "\x1b[I" : "\x1b[O");
}

} // namespace otterterm::terminal
