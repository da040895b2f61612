// Replies to the remote side's queries. Each kind of query is answered here and nowhere else;
// none of them echoes text the remote side chose.
#include "core/terminal/terminal.h"

#include <cstdio>

namespace otterterm::terminal {

void Terminal::reply(std::string_view s) {
    if (onReply)
        onReply(s);
    else if (onInput)
        onInput(s);
}

// DECRQM: CSI [?] n $ p.
void Terminal::reportMode(bool dec, int number) {
    reply(std::string(dec ? "\x1b[?" : "\x1b[") + std::to_string(number) + ";" +
          std::to_string(modeState(dec, number)) + "$y");
}

// DSR: 5 asks whether all is well, 6 for the cursor position (relative to the origin). A cursor
// that a restore left above the scroll region in origin mode is reported on its first row.
void Terminal::reportStatus(bool dec, int which) {
    if (which == 5 && !dec) {
        reply("\x1b[0n");
    } else if (which == 6) {
        const int originTop = m_modes.origin ? m_top : 0;
        reply(std::string(dec ? "\x1b[?" : "\x1b[") + std::to_string(std::max(1, m_y + 1 - originTop)) + ";" +
              std::to_string(m_x + 1) + "R");
    }
}

// DA: a VT220 with ANSI colour.
void Terminal::reportPrimaryDeviceAttributes() {
    reply("\x1b[?62;22c");
}

void Terminal::reportSecondaryDeviceAttributes() {
    reply("\x1b[>1;10;0c");
}

// The text area's size in characters (CSI 18 t).
void Terminal::reportSize() {
    reply("\x1b[8;" + std::to_string(m_rows) + ";" + std::to_string(m_cols) + "t");
}

// OSC 10/11 with "?": the default foreground or background, ended like the query.
void Terminal::reportColor(int code, bool belTerminated) {
    const std::uint32_t rgb = code == 10 ? m_defaultFg : m_defaultBg;
    const unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    char buf[64];
    std::snprintf(buf, sizeof buf, "\x1b]%d;rgb:%04x/%04x/%04x%s", code, r * 0x101, g * 0x101, b * 0x101,
                  belTerminated ? "\x07" : "\x1b\\");
    reply(buf);
}

} // namespace otterterm::terminal
