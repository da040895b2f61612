#pragma once

#include <string>

namespace otterterm::terminal {

enum class MouseTracking { Off, Click, Drag, Any }; // 1000, 1002, 1003
enum class MouseButton { Left, Middle, Right, None, WheelUp, WheelDown };
enum class MouseEvent { Press, Release, Motion };

struct MouseModes {
    MouseTracking tracking = MouseTracking::Off;
    bool sgr = false; // 1006: decimal fields, releases name their button
};

// xterm's report of a mouse event at a 1-based cell, or "" when the tracking mode does not report
// it (or the legacy encoding cannot express the cell). Modifiers are the key encoder's.
std::string encodeMouse(MouseButton button, MouseEvent event, int col, int row, unsigned modifiers,
                        const MouseModes& modes);

} // namespace otterterm::terminal
