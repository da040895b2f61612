#pragma once

#include "core/terminal/grid.h"
#include "core/terminal/history.h"

namespace otterterm::terminal {

// On a width change the main screen and its history are re-wrapped: soft-wrapped rows are joined
// into their lines and split again at the new width, and the cursor (cx, cy) keeps its place in
// its line. The screen takes the new size.
void reflow(Grid& screen, History& history, int cols, int rows, int& cx, int& cy);

} // namespace otterterm::terminal
