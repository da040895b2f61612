#include "core/terminal/mouse_encoder.h"

#include "core/terminal/key_encoder.h"

namespace otterterm::terminal {
namespace {

int buttonCode(MouseButton button) {
    switch (button) {
    case MouseButton::Left:
        return 0;
    case MouseButton::Middle:
        return 1;
    case MouseButton::Right:
        return 2;
    case MouseButton::None:
        return 3;
    case MouseButton::WheelUp:
        return 64;
    case MouseButton::WheelDown:
        return 65;
    }
    return 3;
}

} // namespace

std::string encodeMouse(MouseButton button, MouseEvent event, int col, int row, unsigned modifiers,
                        const MouseModes& modes) {
    const MouseTracking t = modes.tracking;
    if (t == MouseTracking::Off)
        return {};
    const bool wheel = button == MouseButton::WheelUp || button == MouseButton::WheelDown;
    if (event == MouseEvent::Motion) {
        if (t == MouseTracking::Click || (t == MouseTracking::Drag && button == MouseButton::None))
            return {};
    }
    if (wheel && event != MouseEvent::Press)
        return {};
    int cb = buttonCode(button);
    if (event == MouseEvent::Release && !modes.sgr)
        cb = 3;
    if (modifiers & modifier::kShift)
        cb += 4;
    if (modifiers & modifier::kAlt)
        cb += 8;
    if (modifiers & modifier::kCtrl)
        cb += 16;
    if (event == MouseEvent::Motion)
        cb += 32;
    if (modes.sgr)
        return "\x1b[<" + std::to_string(cb) + ";" + std::to_string(col) + ";" + std::to_string(row) +
               (event == MouseEvent::Release ? "m" : "M");
    if (col > 223 || row > 223)
        return {}; // not expressible in the legacy encoding
    std::string s = "\x1b[M";
    s.push_back(char(32 + cb));
    s.push_back(char(32 + col));
    s.push_back(char(32 + row));
    return s;
}

} // namespace otterterm::terminal
