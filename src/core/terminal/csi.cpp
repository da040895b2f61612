// Control sequences (CSI): which operation each one names, with its parameters.
#include "core/terminal/sgr.h"
#include "core/terminal/terminal.h"

#include <algorithm>
#include <utility>

namespace otterterm::terminal {

void Terminal::csiDispatch(const CsiParams& p, char final) {
    const char32_t repeatable = std::exchange(m_lastChar, 0);
    // SGR first: in coloured output it is most of the sequences.
    if (final == 'm' && !p.prefix && !p.intermediate) {
        applySgr(p, m_style);
        return;
    }
    if (p.prefix == '>') {
        if (final == 'c' && p.get(0, 0) == 0)
            reportSecondaryDeviceAttributes();
        return;
    }
    const bool dec = p.prefix == '?';
    if (p.prefix && !dec)
        return;
    if (p.intermediate == '$') {
        if (final == 'p')
            reportMode(dec, p.raw(0));
        return;
    }
    if (p.intermediate == ' ' && !dec) {
        if (final == 'q')
            setCursorStyle(std::max(p.raw(0), 0));
        return;
    }
    if (p.intermediate == '!' && !dec) {
        if (final == 'p')
            softReset();
        return;
    }
    if (p.intermediate)
        return;

    const int n1 = std::min(p.get(0, 1), 65535);
    switch (final) {
    case 'h':
    case 'l':
        for (int i = 0; i < p.count; ++i)
            setMode(dec, p.raw(i), final == 'h');
        return;
    case 'J':
        eraseInDisplay(std::max(p.raw(0), 0));
        return;
    case 'K':
        eraseInLine(std::max(p.raw(0), 0));
        return;
    case 'n':
        reportStatus(dec, p.raw(0));
        return;
    default:
        break;
    }
    if (dec)
        return;

    switch (final) {
    case '@':
        insertBlankCells(n1);
        break;
    case 'A':
        cursorUp(n1);
        break;
    case 'B':
        cursorDown(n1);
        break;
    case 'e': // VPR: unlike CUD, not held at the scroll region's bottom (as in xterm)
        moveTo(m_x, m_y + n1);
        break;
    case 'C':
    case 'a':
        cursorForward(n1);
        break;
    case 'D':
        cursorBackward(n1);
        break;
    case 'E':
        cursorDown(n1);
        carriageReturn();
        break;
    case 'F':
        cursorUp(n1);
        carriageReturn();
        break;
    case 'G':
    case '`':
        cursorToColumn(n1 - 1);
        break;
    case 'H':
    case 'f':
        cursorToPosition(n1 - 1, p.get(1, 1) - 1);
        break;
    case 'I':
        tabForward(n1);
        break;
    case 'L':
        insertLines(n1);
        break;
    case 'M':
        deleteLines(n1);
        break;
    case 'P':
        deleteCells(n1);
        break;
    case 'S':
        scrollUp(n1);
        break;
    case 'T':
        // With more parameters it is xterm's mouse highlight tracking; xterm takes an explicit 0
        // as nothing to scroll.
        if (p.count <= 1 && p.raw(0) != 0)
            scrollDown(n1);
        break;
    case 'X':
        eraseCells(n1);
        break;
    case 'Z':
        tabBackward(n1);
        break;
    case 'b':
        repeatLastCharacter(repeatable, n1);
        break;
    case 'c':
        if (p.get(0, 0) == 0)
            reportPrimaryDeviceAttributes();
        break;
    case 'd':
        cursorToRow(n1 - 1);
        break;
    case 'g':
        clearTabStops(p.get(0, 0));
        break;
    case 'm':
        applySgr(p, m_style);
        break;
    case 'r':
        setScrollRegion(p.get(0, 1), p.get(1, m_rows));
        break;
    case 's':
        saveCursor();
        break;
    case 'u':
        restoreCursor();
        break;
    case 't':
        // Only the size report: title reports would let the remote side type into the shell.
        if (p.raw(0) == 18)
            reportSize();
        break;
    default:
        break;
    }
}

} // namespace otterterm::terminal
