#pragma once

#include "core/terminal/cell.h"
#include "core/terminal/parser.h"

namespace otterterm::terminal {

// SGR (CSI ... m): applies the parameters to the style new text is written in, left to right.
void applySgr(const CsiParams& params, Style& style);

} // namespace otterterm::terminal
