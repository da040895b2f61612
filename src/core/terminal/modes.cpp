#include "core/terminal/modes.h"

namespace otterterm::terminal {
namespace {

constexpr bool kDec = true;
constexpr bool kAnsi = false;

constexpr ModeEntry kModes[] = {
    {kAnsi, 4, &Modes::insert},
    {kAnsi, 20, &Modes::newLine},
    {kDec, 1, &Modes::applicationCursor},
    {kDec, 5, &Modes::reverseVideo},
    {kDec, 6, &Modes::origin, ModeEffect::HomeCursor},
    {kDec, 7, &Modes::autowrap},
    {kDec, 25, &Modes::cursorVisible},
    {kDec, 47, nullptr, ModeEffect::AlternateScreen},
    {kDec, 66, &Modes::applicationKeypad},
    {kDec, 1000, nullptr, ModeEffect::Mouse, MouseTracking::Click},
    {kDec, 1002, nullptr, ModeEffect::Mouse, MouseTracking::Drag},
    {kDec, 1003, nullptr, ModeEffect::Mouse, MouseTracking::Any},
    {kDec, 1004, &Modes::focusEvents},
    {kDec, 1006, &Modes::sgrMouse},
    {kDec, 1047, nullptr, ModeEffect::AlternateScreenCleared},
    {kDec, 1048, nullptr, ModeEffect::SavedCursor},
    {kDec, 1049, nullptr, ModeEffect::AlternateScreenSavingCursor},
    {kDec, 2004, &Modes::bracketedPaste},
    {kDec, 2026, &Modes::synchronizedOutput},
};

} // namespace

const ModeEntry* findMode(bool dec, int number) {
    for (const ModeEntry& m : kModes)
        if (m.dec == dec && m.number == number)
            return &m;
    return nullptr;
}

} // namespace otterterm::terminal
