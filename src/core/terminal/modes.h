#pragma once

#include "core/terminal/mouse_encoder.h"

namespace otterterm::terminal {

struct Modes {
    bool applicationCursor = false;
    bool applicationKeypad = false;
    bool autowrap = true;
    bool origin = false;
    bool insert = false;
    bool newLine = false;
    bool cursorVisible = true;
    bool reverseVideo = false;
    bool bracketedPaste = false;
    bool focusEvents = false;
    bool sgrMouse = false;
    bool synchronizedOutput = false;
    MouseTracking mouse = MouseTracking::Off;
};

// What setting a mode does beyond its flag, and how its state is reported.
enum class ModeEffect {
    None,
    HomeCursor,                  // origin mode moves the cursor to the region's top
    AlternateScreen,             // 47
    AlternateScreenCleared,      // 1047: the alternate screen is cleared when left
    SavedCursor,                 // 1048: saves or restores the cursor; has no state of its own
    AlternateScreenSavingCursor, // 1049
    Mouse,                       // one of the tracking modes, the one in `mouse`
};

// One mode set by SM/RM (CSI n h/l) or DECSET/DECRST (CSI ? n h/l) and queried by DECRQM.
struct ModeEntry {
    bool dec; // a DEC private mode
    int number;
    bool Modes::*flag = nullptr;
    ModeEffect effect = ModeEffect::None;
    MouseTracking mouse = MouseTracking::Off;
};

// The entry for a mode number, or nullptr for a mode we do not know.
const ModeEntry* findMode(bool dec, int number);

} // namespace otterterm::terminal
