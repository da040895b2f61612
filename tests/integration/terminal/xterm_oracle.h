#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace otterterm::test {

// How a character is drawn, as far as xterm prints it: its attributes and colours. A colour is
// "" (the default), a palette index ("1", "203") or "#rrggbb".
struct CellLook {
    bool bold = false;
    bool faint = false;
    bool italic = false;
    int underline = 0; // 1 single, 2 double
    bool blink = false;
    bool inverse = false;
    bool strike = false;
    std::string fg;
    std::string bg;
};

// A row's visible characters with their looks: "[key]" before each run of characters that look
// the same, e.g. "[]ab[1;fg=1]c". Blanks are left out: xterm prints erased cells unevenly.
class RowLooks {
public:
    void add(const std::string& character, const CellLook& look);
    // A combining mark, on the character before it.
    void addMark(const std::string& mark) { m_text += mark; }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
    std::string m_lastKey = "none";
};

// A final screen as the comparison sees it: the rows' text with trailing blanks removed (a wide
// character counts once), their looks, and the cursor as a position report gives it ("row;col",
// 1-based, relative to the scroll region in origin mode).
struct ScreenShot {
    std::vector<std::string> rows;
    std::vector<std::string> looks;
    std::string cursor;
    bool operator==(const ScreenShot&) const = default;
};

// A private X server (Xvfb) on a free display, stopped with this object.
class XvfbDisplay {
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;
    const std::string& name() const { return m_name; } // ":N"

private:
    pid_t m_pid = -1;
    std::string m_name;
};

// Replays a stream into a fresh xterm of a given size and reads its screen back: the feeder
// program inside xterm puts the pty in raw mode, writes the stream, asks for the cursor position
// and has xterm print its screen (MC) through the printer command into a file.
class XtermOracle {
public:
    XtermOracle(std::string feeder, std::string display, std::string workDir);
    // Throws std::runtime_error when xterm does not deliver a screen in time.
    ScreenShot run(int cols, int rows, const std::string& bytes) const;

private:
    std::string m_feeder;
    std::string m_display;
    std::string m_workDir;
};

} // namespace otterterm::test
