#pragma once

#include "core/terminal/history.h"
#include "core/terminal/search_hits.h"
#include "features/terminal/glyph_cache.h"

#include <QColor>
#include <QGlyphRun>
#include <cmath>
#include <optional>
#include <vector>

class QPainter;

namespace otterterm {

// The colours cells are drawn in: the scheme's defaults and 16 colours, the search hit colours,
// and reverse video.
struct RowColors {
    QRgb foreground = 0;
    QRgb background = 0;
    const QRgb* ansi = nullptr; // 16 colours
    QRgb hitBackground = 0;
    QRgb currentHitBackground = 0;
    QRgb hitForeground = 0;
    bool reverse = false;
};

// Sizes in the view's units; rows are drawn into images of imageHeight device pixels.
struct RowMetrics {
    qreal cellWidth = 8;
    qreal cellHeight = 16;
    qreal ascent = 12;
    qreal underline = 14; // from the row's top
    qreal strike = 8;
    qreal lineWidth = 1;
    qreal dpr = 1;
    int imageHeight = 16;
    // The cell's columns in device pixels: edges are rounded the same way for every row, so that
    // drawn lines meet.
    int deviceX(int col) const { return int(std::lround(col * cellWidth * dpr)); }
};

// How one row of cells is drawn, built once from its cells and drawn as often as needed: the
// backgrounds that differ from the default, one glyph run per stretch of cells sharing a font and
// a colour, box-drawing cells as geometry, and the lines of underlines and strike-through.
struct RowLayout {
    struct Span {
        int col0, col1;
        QRgb color;
    };
    struct Text {
        QGlyphRun run;
        QRgb color;
    };
    struct Box {
        int col;
        char32_t ch;
        QRgb color;
    };
    enum LineKind { Single = 1, Double = 2, Curly = 3, Strike = 4 };
    struct Line {
        int col0, col1;
        QRgb color;
        LineKind kind;
    };
    std::vector<Span> backgrounds;
    std::vector<Text> texts;
    std::vector<Box> boxes;
    std::vector<Line> lines;
};

// hits: the search hits on this row's line.
RowLayout layoutRow(const terminal::RowView& row, const RowColors& colors,
                    const std::vector<terminal::HitSpan>& hits, GlyphCache& glyphs,
                    const RowMetrics& metrics);

// Draws a row with its top at y = 0 over a background already filled with the default one. With
// textColor, only the characters, all in that colour (for the text under a block cursor).
void drawRow(QPainter& p, const RowLayout& layout, const RowMetrics& metrics,
             std::optional<QRgb> textColor = std::nullopt);

} // namespace otterterm
