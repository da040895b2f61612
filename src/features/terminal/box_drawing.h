#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace otterterm {

// Box-drawing (U+2500-257F) and block element (U+2580-259F) characters, drawn as geometry on
// whole device pixels so that lines join across cells and blocks fill them exactly, whatever the
// font has.
constexpr bool isBoxDrawing(char32_t ch) {
    return ch >= 0x2500 && ch <= 0x259F;
}

// Draws ch into cell (device pixels, the painter without transform) in color.
void drawBoxCharacter(QPainter& painter, char32_t ch, const QRect& cell, const QColor& color);

} // namespace otterterm
