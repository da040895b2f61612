#include "core/terminal/key_encoder.h"

#include "core/terminal/utf8.h"

namespace otterterm::terminal {
namespace {

// xterm's modifier parameter: 1 + shift + 2*alt + 4*ctrl.
int modParam(unsigned m) {
    return 1 + ((m & modifier::kShift) ? 1 : 0) + ((m & modifier::kAlt) ? 2 : 0) +
           ((m & modifier::kCtrl) ? 4 : 0);
}

} // namespace

std::string encodeKey(Key key, unsigned mods, const KeyModes& modes) {
    const int m = modParam(mods);
    auto letter = [&](char final) {
        if (m > 1)
            return std::string("\x1b[1;") + std::to_string(m) + final;
        return std::string(modes.applicationCursor ? "\x1bO" : "\x1b[") + final;
    };
    auto tilde = [&](int n) {
        if (m > 1)
            return "\x1b[" + std::to_string(n) + ";" + std::to_string(m) + "~";
        return "\x1b[" + std::to_string(n) + "~";
    };
    auto ss3 = [&](char final) {
        if (m > 1)
            return std::string("\x1b[1;") + std::to_string(m) + final;
        return std::string("\x1bO") + final;
    };
    const bool alt = mods & modifier::kAlt;
    switch (key) {
    case Key::Up:
        return letter('A');
    case Key::Down:
        return letter('B');
    case Key::Right:
        return letter('C');
    case Key::Left:
        return letter('D');
    case Key::Home:
        return letter('H');
    case Key::End:
        return letter('F');
    case Key::Insert:
        return tilde(2);
    case Key::Delete:
        return tilde(3);
    case Key::PageUp:
        return tilde(5);
    case Key::PageDown:
        return tilde(6);
    case Key::F1:
        return ss3('P');
    case Key::F2:
        return ss3('Q');
    case Key::F3:
        return ss3('R');
    case Key::F4:
        return ss3('S');
    case Key::F5:
        return tilde(15);
    case Key::F6:
        return tilde(17);
    case Key::F7:
        return tilde(18);
    case Key::F8:
        return tilde(19);
    case Key::F9:
        return tilde(20);
    case Key::F10:
        return tilde(21);
    case Key::F11:
        return tilde(23);
    case Key::F12:
        return tilde(24);
    case Key::Backspace: {
        std::string s = (mods & modifier::kCtrl) ? "\x08" : "\x7f";
        return alt ? "\x1b" + s : s;
    }
    case Key::Tab:
        if (mods & modifier::kShift)
            return "\x1b[Z";
        return alt ? "\x1b\t" : "\t";
    case Key::Enter: {
        std::string s = modes.newLineMode ? "\r\n" : "\r";
        return alt ? "\x1b" + s : s;
    }
    case Key::Escape:
        return alt ? "\x1b\x1b" : "\x1b";
    }
    return {};
}

std::string encodeKeypad(char key, const KeyModes& modes) {
    if (!modes.applicationKeypad)
        return key == '\r' && modes.newLineMode ? "\r\n" : std::string(1, key);
    char final = 0;
    if (key >= '0' && key <= '9')
        final = char('p' + (key - '0'));
    else if (key == '+')
        final = 'k';
    else if (key == '-')
        final = 'm';
    else if (key == '*')
        final = 'j';
    else if (key == '/')
        final = 'o';
    else if (key == '.')
        final = 'n';
    else if (key == '\r')
        final = 'M';
    if (!final)
        return std::string(1, key);
    return std::string("\x1bO") + final;
}

std::string encodeChar(char32_t ch, unsigned mods) {
    std::string out;
    if (mods & modifier::kAlt)
        out.push_back('\x1b');
    if (mods & modifier::kCtrl) {
        if (ch >= 'a' && ch <= 'z')
            ch = ch - 'a' + 1;
        else if (ch >= '@' && ch <= '_')
            ch = ch - '@';
        else if (ch == ' ' || ch == '2' || ch == '`')
            ch = 0;
        else if (ch >= '3' && ch <= '7')
            ch = ch - '3' + 0x1B;
        else if (ch == '8' || ch == '?')
            ch = 0x7F;
        else if (ch == '/')
            ch = 0x1F;
    }
    appendUtf8(out, ch);
    return out;
}

std::string encodePaste(std::string_view text, bool bracketed) {
    std::string body;
    body.reserve(text.size() + 12);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n')
            c = '\r';
        // Keep escape characters out of a bracketed paste so the text cannot close the bracket
        // and run the rest as typed commands.
        if (bracketed && c == '\x1b')
            continue;
        body.push_back(c);
    }
    if (!bracketed)
        return body;
    return "\x1b[200~" + body + "\x1b[201~";
}

} // namespace otterterm::terminal
