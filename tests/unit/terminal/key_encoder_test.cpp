/*
 * Checks the key-encoding functions against xterm-style byte sequences, and the Terminal's use of
 * modes set by the remote side. encodeKey takes a key, a modifier mask and KeyModes; encodeChar,
 * encodeKeypad and encodePaste cover typed characters, keypad keys and pasted text. The Terminal
 * tests write mode-setting sequences first, then collect what the terminal sends through onInput.
 * A mode takes effect only after its sequence has been written.
 */
#include "core/terminal/key_encoder.h"
#include "core/terminal/terminal.h"

#include <gtest/gtest.h>

namespace ot = otterterm::terminal;
using ot::Key;
namespace mod = ot::modifier;

namespace {

TEST(KeyEncoder, SpecialKeys) {
    struct Case {
        Key key;
        unsigned mods;
        bool appCursor;
        const char* out;
    };
    // The modifier parameter is one plus Shift 1, Alt 2 and Ctrl 4, so Ctrl gives 5, Shift with
    // Alt 4, Shift alone 2 and Alt alone 3. Application cursor mode moves unmodified cursor, Home
    // and End keys from ESC [ to ESC O, while a modified Left still uses ESC [ 1;5D.
    const Case cases[] = {
        {Key::Up, 0, false, "\x1b[A"},
        {Key::Up, 0, true, "\x1bOA"},
        {Key::Left, mod::kCtrl, true, "\x1b[1;5D"},
        {Key::Right, mod::kShift | mod::kAlt, false, "\x1b[1;4C"},
        {Key::Home, 0, false, "\x1b[H"},
        {Key::End, 0, true, "\x1bOF"},
        {Key::Insert, 0, false, "\x1b[2~"},
        {Key::Delete, mod::kCtrl, false, "\x1b[3;5~"},
        {Key::PageUp, 0, false, "\x1b[5~"},
        {Key::PageDown, mod::kShift, false, "\x1b[6;2~"},
        {Key::F1, 0, false, "\x1bOP"},
        {Key::F4, mod::kCtrl, false, "\x1b[1;5S"},
        {Key::F5, 0, false, "\x1b[15~"},
        {Key::F12, mod::kAlt, false, "\x1b[24;3~"},
        {Key::Backspace, 0, false, "\x7f"},
        {Key::Backspace, mod::kAlt, false, "\x1b\x7f"},
        {Key::Tab, mod::kShift, false, "\x1b[Z"},
        {Key::Enter, 0, false, "\r"},
        {Key::Escape, 0, false, "\x1b"},
    };
    for (const auto& c : cases) {
        ot::KeyModes modes;
        modes.applicationCursor = c.appCursor;
        EXPECT_EQ(ot::encodeKey(c.key, c.mods, modes), c.out) << int(c.key) << " mods " << c.mods;
    }
}

TEST(KeyEncoder, CharactersWithCtrlAndAlt) {
    // Ctrl keeps the low five bits: 'c' (0x63) gives 0x03 and '[' (0x5B) gives ESC. Alt puts ESC
    // in front of the result.
    EXPECT_EQ(ot::encodeChar(U'c', mod::kCtrl), "\x03");
    EXPECT_EQ(ot::encodeChar(U'[', mod::kCtrl), "\x1b");
    EXPECT_EQ(ot::encodeChar(U' ', mod::kCtrl), std::string(1, '\0'));
    EXPECT_EQ(ot::encodeChar(U'`', mod::kCtrl), std::string(1, '\0')); // as in xterm
    EXPECT_EQ(ot::encodeChar(U'x', mod::kAlt), "\x1bx");
    EXPECT_EQ(ot::encodeChar(U'b', mod::kAlt | mod::kCtrl), "\x1b\x02");
    EXPECT_EQ(ot::encodeChar(U'é', 0), "\xC3\xA9");
}

TEST(KeyEncoder, KeypadFollowsApplicationKeypadMode) {
    ot::KeyModes normal, app;
    app.applicationKeypad = true;
    EXPECT_EQ(ot::encodeKeypad('5', normal), "5");
    EXPECT_EQ(ot::encodeKeypad('5', app), "\x1bOu");
    EXPECT_EQ(ot::encodeKeypad('\r', app), "\x1bOM");
    EXPECT_EQ(ot::encodeKeypad('/', app), "\x1bOo");
}

TEST(KeyEncoder, PasteIsBracketedAndCannotEscapeTheBracket) {
    // Each line feed and each CR LF pair becomes one CR. In bracketed mode the ESC inside the
    // pasted text is dropped, so the text cannot close the bracket early.
    EXPECT_EQ(ot::encodePaste("ls\nrm x\r\n", false), "ls\rrm x\r");
    EXPECT_EQ(ot::encodePaste("a\x1b[201~; rm -rf ~\n", true), "\x1b[200~a[201~; rm -rf ~\r\x1b[201~");
}

TEST(KeyEncoder, TerminalUsesRemoteModes) {
    ot::Terminal t(80, 24);
    std::string sent;
    t.onInput = [&](std::string_view s) { sent += s; };
    // ?1h turns on application cursor keys and ?2004h turns on bracketed paste, so Down becomes
    // ESC O B and the paste is wrapped.
    t.write("\x1b[?1h\x1b[?2004h");
    t.sendKey(Key::Down);
    t.paste("x");
    EXPECT_EQ(sent, "\x1bOB\x1b[200~x\x1b[201~");
}

TEST(KeyEncoder, MouseReportsOnlyWhenAskedFor) {
    ot::Terminal t(80, 24);
    std::string sent;
    t.onInput = [&](std::string_view s) { sent += s; };
    // Before ?1000h nothing is sent and sendMouse returns false. Each byte of a default report is
    // 32 plus a value: button 0 gives 32, and column 3 and row 4, counted from 1, give 36 and 37.
    // A release reports button 3, giving 35, and motion is not reported under ?1000.
    EXPECT_FALSE(t.sendMouse(ot::MouseButton::Left, ot::MouseEvent::Press, 3, 4));
    t.write("\x1b[?1000h");
    EXPECT_TRUE(t.sendMouse(ot::MouseButton::Left, ot::MouseEvent::Press, 3, 4));
    EXPECT_FALSE(t.sendMouse(ot::MouseButton::Left, ot::MouseEvent::Motion, 5, 4));
    EXPECT_TRUE(t.sendMouse(ot::MouseButton::Left, ot::MouseEvent::Release, 3, 4));
    EXPECT_EQ(sent, std::string("\x1b[M") + char(32) + char(36) + char(37) + "\x1b[M" + char(35) + char(36) +
                        char(37));
    sent.clear();
    t.write("\x1b[?1002h\x1b[?1006h");
    // With ?1002 and SGR encoding (?1006), a Left drag with Ctrl reports 0 + 32 for motion + 16
    // for Ctrl = 48. Column 299 comes out as 80, the terminal's width. Motion with no button is
    // not reported, wheel down is 65, and a release ends in m and keeps its button.
    EXPECT_TRUE(t.sendMouse(ot::MouseButton::Left, ot::MouseEvent::Motion, 299, 9, mod::kCtrl));
    EXPECT_FALSE(t.sendMouse(ot::MouseButton::None, ot::MouseEvent::Motion, 5, 5));
    EXPECT_TRUE(t.sendMouse(ot::MouseButton::WheelDown, ot::MouseEvent::Press, 0, 0));
    EXPECT_TRUE(t.sendMouse(ot::MouseButton::Right, ot::MouseEvent::Release, 1, 1));
    EXPECT_EQ(sent, "\x1b[<48;80;10M\x1b[<65;1;1M\x1b[<2;2;2m");
    sent.clear();
    // Focus changes are sent only after ?1004h, so only the focus loss appears.
    t.sendFocus(true);
    t.write("\x1b[?1004h");
    t.sendFocus(false);
    EXPECT_EQ(sent, "\x1b[O");
}

} // namespace
