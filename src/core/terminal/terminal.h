#pragma once

#include "core/terminal/cell.h"
#include "core/terminal/grid.h"
#include "core/terminal/history.h"
#include "core/terminal/key_encoder.h"
#include "core/terminal/modes.h"
#include "core/terminal/mouse_encoder.h"
#include "core/terminal/parser.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace otterterm::terminal {

enum class CursorShape { Block, Underline, Bar };

// An xterm-256color terminal: parser, main screen with scroll-back, alternate screen, replies and
// input encoding. No drawing here; a view reads cells and sends input through it.
class Terminal : private ParserHandler {
public:
    // Sizes are kept within 1x1 .. kMaxCols x kMaxRows (far beyond any real window).
    static constexpr int kMaxCols = 2048;
    static constexpr int kMaxRows = 1024;

    explicit Terminal(int cols = 80, int rows = 24, int scrollbackLines = 10000);
    ~Terminal() override;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Remote output as UTF-8 (a sequence may be split across calls anywhere).
    void write(std::string_view utf8);
    // Sizes are clamped to the bounds above. Fires onResize when the size in cells changes.
    void resize(int cols, int rows);
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }

    // The active buffer's text: history and screen (or only the alternate screen), "\n" before
    // each row that starts a new line, soft-wrapped rows joined, trailing blanks of lines removed.
    // With lineStarts: the terminal line of each text line's first row, in order.
    std::string bufferText(std::vector<int>* lineStarts = nullptr) const;
    // A cell that holds text, with the offset of its text in its text line.
    struct TextCell {
        int line = 0;
        int col = 0;
        int width = 1;
        std::size_t byte = 0;
    };
    // The cells of the text line whose first row is terminal line `line`, as bufferText writes
    // that line, in order.
    std::vector<TextCell> textCells(int line) const;
    // The visible rows, one line each, trailing blanks removed.
    std::string screenText() const;

    // Encoded keys, text, paste, mouse and focus reports for the remote side; replies to queries
    // too, unless onReply is set.
    std::function<void(std::string_view)> onInput;
    // When set, replies to queries (device status, sizes, modes) come here instead of onInput, so a
    // session can limit what a remote program makes us send without asking.
    std::function<void(std::string_view)> onReply;
    std::function<void(int cols, int rows)> onResize;
    // Called after anything that may change what the screen shows (output, a resize, clearing the
    // scroll-back), so a view can schedule a frame instead of polling.
    std::function<void()> onChanged;
    // Every OSC not handled here: code = text before the first ';', args = the rest split at ';'
    // into at most kMaxOscArguments pieces (the last one holds whatever follows unsplit).
    static constexpr std::size_t kMaxOscArguments = 64;
    std::function<void(std::string_view code, const std::vector<std::string_view>& args)> onPrivateOsc;

    // Screen access. Lines are numbered from -historySize() (oldest kept row) to rows() - 1.
    int historySize() const { return m_grid == &m_main ? m_history.size() : 0; }
    // Forgets the scroll-back when the user asks; the screen stays as it is.
    void clearScrollback();
    bool alternateScreen() const { return m_grid == &m_alt; }
    const Cell* visibleRow(int y) const { return shown().row(y); }
    bool visibleRowWrapped(int y) const { return m_grid->wrapped(y); }
    const Combining& visibleCombining(int y) const { return shown().combining(y); }
    void readLine(int line, RowView& out) const;
    std::string lineText(int line) const;
    // Text from (line0, col0) up to but not including (line1, col1), wrapped rows joined.
    std::string textBetween(int line0, int col0, int line1, int col1) const;

    int cursorX() const { return m_x; }
    int cursorY() const { return m_y; }
    const Modes& modes() const { return m_modes; }
    CursorShape cursorShape() const { return m_cursorShape; }
    // Set by DECSCUSR; the cursor is steady until a program asks otherwise.
    bool cursorBlinks() const { return m_cursorBlinks; }
    // Incremented whenever the screen may have changed, so a view can coalesce repaints.
    std::uint64_t changeCount() const { return m_changes; }
    // Damage of the showing screen since clearDamage: the rows whose cells changed, at their
    // current positions, after the whole screen moved up by damageScrolledUp() rows. Switching
    // screens and resizing damage every row. Cursor and mode changes are not damage.
    bool rowDamaged(int y) const { return m_grid->damaged(y); }
    int damageScrolledUp() const { return m_grid->scrolledUp(); }
    void clearDamage() { m_grid->clearDamage(); }
    std::size_t historyMemoryBytes() const { return m_history.memoryBytes(); }
    // Lines that output has scrolled from the main screen into the history so far; a view keeps
    // what the user is reading (and the selection) in place by this count.
    std::uint64_t linesScrolled() const { return m_linesScrolled; }

    // Colours reported for OSC 10/11 queries (0xRRGGBB), taken from the view's theme.
    void setDefaultColors(std::uint32_t foreground, std::uint32_t background);

    // Input from the user, encoded for the remote program's modes and sent through onInput.
    void sendKey(Key key, unsigned modifiers = 0);
    void sendChar(char32_t ch, unsigned modifiers = 0);
    void sendKeypad(char key);
    void sendText(std::string_view utf8);
    void paste(std::string_view utf8);
    // Reports a mouse event at a cell (0-based) when the remote program asked for it.
    bool sendMouse(MouseButton button, MouseEvent event, int col, int row, unsigned modifiers = 0);
    void sendFocus(bool focused);

private:
    struct SavedCursor {
        int x = 0;
        int y = 0;
        bool pendingWrap = false;
        Style style;
        bool origin = false;
        bool g[2] = {false, false};
        int gl = 0;
    };

    // ParserHandler: the decoding of each kind of sequence lives in its own file (esc.cpp,
    // csi.cpp, osc.cpp) and acts through the operations below.
    void printAscii(const char* text, std::size_t length) override;
    void print(char32_t cp) override;
    void printRun(const char32_t* cps, std::size_t count, const char* utf8) override;
    void execute(std::uint8_t control) override;
    void escDispatch(char intermediate, char final) override;
    void csiDispatch(const CsiParams& params, char final) override;
    void oscDispatch(std::string_view body, bool belTerminated) override;

    // Printing.
    void printCell(char32_t cp, int width);
    std::size_t printStretch(const char32_t* cps, std::size_t count, const char*& utf8);
    void combine(char32_t cp);
    // REP: repeats ch, the graphic character printed right before the sequence (0: none).
    void repeatLastCharacter(char32_t ch, int n);

    // Cursor motion; counts are at least 1, positions 0-based (rows relative to the origin).
    // Puts the cursor on the screen and ends a pending wrap; moveTo also holds it inside the
    // scroll region in origin mode, as absolute positions are.
    void setCursor(int x, int y);
    void moveTo(int x, int y);
    void cursorUp(int n);
    void cursorDown(int n);
    void cursorForward(int n);
    void cursorBackward(int n);
    void cursorToColumn(int x);
    void cursorToRow(int y);
    void cursorToPosition(int y, int x);
    void carriageReturn();
    void backspace();
    void horizontalTab();
    void tabForward(int n);
    void tabBackward(int n);
    void setTabStop();
    // DECTBC: 0 clears the stop at the cursor, 3 clears them all.
    void clearTabStops(int which);
    void resetTabStops(); // every eighth column

    // Lines and scrolling.
    void wrapToNextLine();
    void lineFeed();
    void newLine(); // a line feed, and a carriage return in new-line mode
    void reverseIndex();
    void scrollUp(int n);
    void scrollDown(int n);
    // Copies the top n rows of the main screen into the history, before they leave the screen.
    void keepInHistory(int n);
    // 1-based, as DECSTBM gives them.
    void setScrollRegion(int top, int bottom);
    void insertLines(int n);
    void deleteLines(int n);

    // Editing.
    void insertBlankCells(int n);
    void deleteCells(int n);
    void eraseCells(int n);
    void eraseInDisplay(int mode);
    void eraseInLine(int mode);
    void screenAlignmentTest(); // DECALN

    // Modes, character sets, cursor save, screens and resets.
    void setMode(bool dec, int number, bool on);
    int modeState(bool dec, int number) const; // as DECRQM reports it: 1 set, 2 reset, 0 unknown
    void designateCharset(int g, bool decGraphics);
    void invokeCharset(int g);
    void setCursorStyle(int decscusr);
    void saveCursor();
    void restoreCursor();
    void enterAlternate();
    void leaveAlternate();
    void clearAlternate();
    void softReset();
    void fullReset();

    void changed(); // tells onChanged

    // Input from the user to the remote side.
    void send(std::string_view bytes);

    // Replies to queries (reports.cpp).
    void reply(std::string_view s);
    void reportMode(bool dec, int number);
    void reportStatus(bool dec, int which);
    void reportPrimaryDeviceAttributes();
    void reportSecondaryDeviceAttributes();
    void reportSize();
    void reportColor(int code, bool belTerminated);

    void resizeGrid(Grid& grid, int cols, int rows, const std::vector<int*>& ys);
    bool graphicsCharset() const { return m_g[m_gl]; }
    // The showing screen for reading: mutable access to a grid marks damage.
    const Grid& shown() const { return *m_grid; }

    int m_cols;
    int m_rows;
    Grid m_main;
    Grid m_alt;
    Grid* m_grid;
    History m_history;
    Parser m_parser;

    int m_x = 0;
    int m_y = 0;
    bool m_pendingWrap = false;
    Style m_style;
    int m_top = 0;
    int m_bottom;
    std::vector<std::uint8_t> m_tabs;
    Modes m_modes;
    CursorShape m_cursorShape = CursorShape::Block;
    bool m_cursorBlinks = false;
    bool m_g[2] = {false, false}; // G0/G1 hold the DEC special graphics set
    int m_gl = 0;
    // The last graphic character while nothing else has come since; REP repeats only that.
    char32_t m_lastChar = 0;
    int m_lastWidth = 1;
    SavedCursor m_saved[2]; // main, alternate
    std::uint32_t m_defaultFg = 0xD0D0D0;
    std::uint32_t m_defaultBg = 0x000000;
    std::uint64_t m_changes = 0;
    std::uint64_t m_linesScrolled = 0;
};

} // namespace otterterm::terminal
