#include "features/terminal/box_drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace otterterm {
namespace {

enum Weight { None = 0, Light = 1, Heavy = 2, Double = 3 };

// The arms of U+2500-257F towards the left, right, up and down, as weights, four digits a
// character; dashes, arcs and diagonals ("0000" here) are drawn apart.
constexpr char kArms[] = "1100220000110022000000000000000000000000000000000101020101020202"  // 2500
                         "1001200110022002011002100120022010102010102020200111021101210112"  // 2510
                         "0122022102120222101120111021101210222021201220221101210112012201"  // 2520
                         "1102210212022202111021101210221011202120122022201111211112112211"  // 2530
                         "1121111211222121122121121212222122122122122222220000000000000000"  // 2540
                         "3300003303010103030330011003300303100130033030101030303003110133"  // 2550
                         "0333301110333033330111033303331011303330331111333333000000000000"  // 2560
                         "0000000000000000100000100100000120000020020000021200001221000021"; // 2570

int armOf(char32_t ch, int side) {
    return kArms[(ch - 0x2500) * 4 + unsigned(side)] - '0';
}

struct Lines {
    int t;      // light thickness
    int cx, cy; // the middle of the cell
    int x0, y0, x1, y1;
    int width(int weight) const { return weight == Heavy ? 2 * t : t; }
    // The first pixel of a centred line, and of the outer line of a double pair.
    int start(int centre, int weight) const {
        return weight == Double ? centre - (3 * t) / 2 : centre - width(weight) / 2;
    }
    int extent(int weight) const { return weight == Double ? 3 * t : width(weight); }
};

void fill(QPainter& p, int x0, int y0, int x1, int y1, const QColor& color) {
    if (x1 > x0 && y1 > y0)
        p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), color);
}

void drawArms(QPainter& p, char32_t ch, const Lines& g, const QColor& color) {
    const int left = armOf(ch, 0), right = armOf(ch, 1), up = armOf(ch, 2), down = armOf(ch, 3);
    // How far the perpendicular lines reach, so that arms overlap them and corners close.
    auto span = [&](int a, int b, int centre, int& lo, int& hi) {
        lo = hi = centre;
        for (int w : {a, b}) {
            if (w == None)
                continue;
            lo = std::min(lo, g.start(centre, w));
            hi = std::max(hi, g.start(centre, w) + g.extent(w));
        }
    };
    int vLo, vHi, hLo, hHi;
    span(up, down, g.cx, vLo, vHi);
    span(left, right, g.cy, hLo, hHi);
    const int t = g.t;
    // The two lines of a double pair: the outer at start(), the inner 2t further.
    const int hA = g.start(g.cy, Double), hB = hA + 2 * t;
    const int vA = g.start(g.cx, Double), vB = vA + 2 * t;

    // Where a line of a double pair meets the arms across it: at the inner line of a double arm
    // on its own side, at the outer one of a double arm on the other side only, else where the
    // single lines reach.
    auto meet = [](int own, int other, int atInner, int atOuter, int otherwise) {
        return own == Double ? atInner : other == Double ? atOuter : otherwise;
    };
    const int leftEnd = std::max(g.cx, vHi), rightStart = std::min(g.cx, vLo);
    const int upEnd = std::max(g.cy, hHi), downStart = std::min(g.cy, hLo);

    if (left == Double) {
        fill(p, g.x0, hA, meet(up, down, vA + t, vB + t, leftEnd), hA + t, color);
        fill(p, g.x0, hB, meet(down, up, vA + t, vB + t, leftEnd), hB + t, color);
    } else if (left != None) {
        fill(p, g.x0, g.start(g.cy, left), leftEnd, g.start(g.cy, left) + g.width(left), color);
    }
    if (right == Double) {
        fill(p, meet(up, down, vB, vA, rightStart), hA, g.x1, hA + t, color);
        fill(p, meet(down, up, vB, vA, rightStart), hB, g.x1, hB + t, color);
    } else if (right != None) {
        fill(p, rightStart, g.start(g.cy, right), g.x1, g.start(g.cy, right) + g.width(right), color);
    }
    if (up == Double) {
        fill(p, vA, g.y0, vA + t, meet(left, right, hA + t, hB + t, upEnd), color);
        fill(p, vB, g.y0, vB + t, meet(right, left, hA + t, hB + t, upEnd), color);
    } else if (up != None) {
        fill(p, g.start(g.cx, up), g.y0, g.start(g.cx, up) + g.width(up), upEnd, color);
    }
    if (down == Double) {
        fill(p, vA, meet(left, right, hB, hA, downStart), vA + t, g.y1, color);
        fill(p, vB, meet(right, left, hB, hA, downStart), vB + t, g.y1, color);
    } else if (down != None) {
        fill(p, g.start(g.cx, down), downStart, g.start(g.cx, down) + g.width(down), g.y1, color);
    }
}

// Dashed lines: 2, 3 or 4 dashes across the cell.
void drawDashes(QPainter& p, bool horizontal, int dashes, int weight, const Lines& g, const QColor& color) {
    const int length = horizontal ? g.x1 - g.x0 : g.y1 - g.y0;
    const int gap = std::max(1, length / (2 * dashes));
    for (int i = 0; i < dashes; ++i) {
        const int a = length * i / dashes, b = length * (i + 1) / dashes - gap;
        if (horizontal)
            fill(p, g.x0 + a, g.start(g.cy, weight), g.x0 + b, g.start(g.cy, weight) + g.width(weight),
                 color);
        else
            fill(p, g.start(g.cx, weight), g.y0 + a, g.start(g.cx, weight) + g.width(weight), g.y0 + b,
                 color);
    }
}

bool drawDashed(QPainter& p, char32_t ch, const Lines& g, const QColor& color) {
    struct Dash {
        char32_t ch;
        bool horizontal;
        int dashes, weight;
    };
    static constexpr Dash kDashes[] = {
        {0x2504, true, 3, Light},  {0x2505, true, 3, Heavy},  {0x2506, false, 3, Light},
        {0x2507, false, 3, Heavy}, {0x2508, true, 4, Light},  {0x2509, true, 4, Heavy},
        {0x250A, false, 4, Light}, {0x250B, false, 4, Heavy}, {0x254C, true, 2, Light},
        {0x254D, true, 2, Heavy},  {0x254E, false, 2, Light}, {0x254F, false, 2, Heavy},
    };
    for (const Dash& d : kDashes) {
        if (d.ch == ch) {
            drawDashes(p, d.horizontal, d.dashes, d.weight, g, color);
            return true;
        }
    }
    return false;
}

// Rounded corners and diagonals: the only shapes drawn antialiased.
void drawCurve(QPainter& p, char32_t ch, const Lines& g, const QColor& color) {
    const qreal fx = g.start(g.cx, Light) + g.t / 2.0, fy = g.start(g.cy, Light) + g.t / 2.0;
    const qreal r = std::min(g.x1 - g.x0, g.y1 - g.y0) / 2.0;
    QPainterPath path;
    switch (ch) {
    case 0x256D: // down and right
        path.moveTo(fx, g.y1);
        path.arcTo(QRectF(fx, fy, 2 * r, 2 * r), 180, -90);
        path.lineTo(g.x1, fy);
        break;
    case 0x256E: // down and left
        path.moveTo(g.x0, fy);
        path.arcTo(QRectF(fx - 2 * r, fy, 2 * r, 2 * r), 90, -90);
        path.lineTo(fx, g.y1);
        break;
    case 0x256F: // up and left
        path.moveTo(g.x0, fy);
        path.arcTo(QRectF(fx - 2 * r, fy - 2 * r, 2 * r, 2 * r), 270, 90);
        path.lineTo(fx, g.y0);
        break;
    case 0x2570: // up and right
        path.moveTo(fx, g.y0);
        path.arcTo(QRectF(fx, fy - 2 * r, 2 * r, 2 * r), 180, 90);
        path.lineTo(g.x1, fy);
        break;
    default:
        if (ch != 0x2572) { // ╱ and ╳
            path.moveTo(g.x1, g.y0);
            path.lineTo(g.x0, g.y1);
        }
        if (ch != 0x2571) { // ╲ and ╳
            path.moveTo(g.x0, g.y0);
            path.lineTo(g.x1, g.y1);
        }
        break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, g.t, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void drawBlock(QPainter& p, char32_t ch, const QRect& cell, const QColor& color) {
    const int x0 = cell.left(), y0 = cell.top(), w = cell.width(), h = cell.height();
    const int x1 = x0 + w, y1 = y0 + h;
    auto eighthsOf = [](int length, int n) { return (length * n + 4) / 8; };
    if (ch == 0x2580) {
        fill(p, x0, y0, x1, y0 + eighthsOf(h, 4), color);
    } else if (ch <= 0x2588) { // lower eighths up to the full block
        fill(p, x0, y1 - eighthsOf(h, int(ch - 0x2580)), x1, y1, color);
    } else if (ch <= 0x258F) { // left eighths, seven down to one
        fill(p, x0, y0, x0 + eighthsOf(w, int(0x2590 - ch)), y1, color);
    } else if (ch == 0x2590) {
        fill(p, x0 + eighthsOf(w, 4), y0, x1, y1, color);
    } else if (ch <= 0x2593) { // light, medium and dark shade
        QColor shade = color;
        shade.setAlphaF(color.alphaF() * (int(ch - 0x2590) / 4.0));
        fill(p, x0, y0, x1, y1, shade);
    } else if (ch == 0x2594) {
        fill(p, x0, y0, x1, y0 + eighthsOf(h, 1), color);
    } else if (ch == 0x2595) {
        fill(p, x1 - eighthsOf(w, 1), y0, x1, y1, color);
    } else {
        // Quadrants: bits for upper left, upper right, lower left, lower right.
        static constexpr int kQuadrants[] = {4, 8, 1, 13, 9, 7, 11, 2, 6, 14};
        const int q = kQuadrants[ch - 0x2596];
        const int mx = x0 + eighthsOf(w, 4), my = y0 + eighthsOf(h, 4);
        if (q & 1)
            fill(p, x0, y0, mx, my, color);
        if (q & 2)
            fill(p, mx, y0, x1, my, color);
        if (q & 4)
            fill(p, x0, my, mx, y1, color);
        if (q & 8)
            fill(p, mx, my, x1, y1, color);
    }
}

} // namespace

void drawBoxCharacter(QPainter& painter, char32_t ch, const QRect& cell, const QColor& color) {
    if (ch >= 0x2580) {
        drawBlock(painter, ch, cell, color);
        return;
    }
    Lines g;
    g.t = std::max(1, int(std::lround(cell.width() / 8.0)));
    g.x0 = cell.left();
    g.y0 = cell.top();
    g.x1 = cell.left() + cell.width();
    g.y1 = cell.top() + cell.height();
    g.cx = g.x0 + cell.width() / 2;
    g.cy = g.y0 + cell.height() / 2;
    if (drawDashed(painter, ch, g, color))
        return;
    if (ch >= 0x256D && ch <= 0x2573) {
        drawCurve(painter, ch, g, color);
        return;
    }
    drawArms(painter, ch, g, color);
}

} // namespace otterterm
