#include "core/terminal/terminal.h"
#include "features/terminal/terminal_view.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <gtest/gtest.h>

using otterterm::TerminalView;
namespace ot = otterterm::terminal;

namespace {

QImage render(TerminalView& view) {
    QImage img(int(std::ceil(view.width())), int(std::ceil(view.height())), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    view.paint(&p);
    return img;
}

// Colour of a cell's top-left corner area, away from any glyph.
QColor cornerOf(const QImage& img, const TerminalView& view, int col, int row) {
    return img.pixelColor(int(col * view.cellSize().width()) + 1, int(row * view.cellSize().height()) + 1);
}

QColor blend(QRgb over, QRgb under) {
    const double a = qAlpha(over) / 255.0;
    return QColor(int(std::lround(qRed(over) * a + qRed(under) * (1 - a))),
                  int(std::lround(qGreen(over) * a + qGreen(under) * (1 - a))),
                  int(std::lround(qBlue(over) * a + qBlue(under) * (1 - a))));
}

void expectNear(const QColor& got, const QColor& want) {
    EXPECT_NEAR(got.red(), want.red(), 3) << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.green(), want.green(), 3)
        << got.name().toStdString() << " vs " << want.name().toStdString();
    EXPECT_NEAR(got.blue(), want.blue(), 3)
        << got.name().toStdString() << " vs " << want.name().toStdString();
}

TEST(TerminalView, FitsTheTerminalToItsSize) {
    TerminalView view;
    ot::Terminal term(80, 24);
    std::vector<std::pair<int, int>> sizes;
    term.onResize = [&](int c, int r) { sizes.emplace_back(c, r); };
    view.setSize(QSizeF(view.cellSize().width() * 30.5, view.cellSize().height() * 10.2));
    view.setTerminal(&term);
    EXPECT_EQ(term.cols(), 30);
    EXPECT_EQ(term.rows(), 10);
    view.setSize(QSizeF(1, 1));
    EXPECT_EQ(term.cols(), 1);
    EXPECT_EQ(term.rows(), 1);
    EXPECT_EQ(sizes.size(), 2u);
}

TEST(TerminalView, DrawsColouredCellsCursorAndSelection) {
    TerminalView view;
    ot::Terminal term(20, 5);
    view.setSize(QSizeF(view.cellSize().width() * 20, view.cellSize().height() * 5));
    view.setTerminal(&term);
    term.write("\x1b[41m  \x1b[0m\x1b[48;5;21m \x1b[0m\x1b[48;2;10;200;30m \x1b[0m hi");
    const auto pal = TerminalView::defaultDark();
    view.setSelection(1, 0, 1, 3);
    term.write("\r\nselected");
    QImage img = render(view);
    expectNear(cornerOf(img, view, 0, 0), QColor::fromRgb(pal[TerminalView::Ansi0 + 1]));
    expectNear(cornerOf(img, view, 2, 0), QColor(0, 0, 255));   // 256-colour cube
    expectNear(cornerOf(img, view, 3, 0), QColor(10, 200, 30)); // 24-bit
    expectNear(cornerOf(img, view, 10, 3), QColor::fromRgb(pal[TerminalView::Background]));
    expectNear(cornerOf(img, view, 1, 1), blend(pal[TerminalView::Selection], pal[TerminalView::Background]));
    expectNear(cornerOf(img, view, 5, 1), QColor::fromRgb(pal[TerminalView::Background]));
    // Without focus the cursor is an outline: its edge has the cursor colour, its middle does not.
    const int cx = term.cursorX(), cy = term.cursorY();
    const QColor edge = blend(pal[TerminalView::Cursor], pal[TerminalView::Background]);
    const int left = int(cx * view.cellSize().width()), y = int(cy * view.cellSize().height() + 5);
    bool edgeFound = false;
    for (int x = left - 1; x <= left + 2; ++x) {
        const QColor c = img.pixelColor(x, y);
        edgeFound |= std::abs(c.red() - edge.red()) <= 3 && std::abs(c.green() - edge.green()) <= 3;
    }
    EXPECT_TRUE(edgeFound);
    expectNear(img.pixelColor(left + 4, y), QColor::fromRgb(pal[TerminalView::Background]));
}

TEST(TerminalView, KeysAndPasteGoToTheTerminal) {
    TerminalView view;
    ot::Terminal term(20, 5);
    std::string sent;
    term.onInput = [&](std::string_view s) { sent += s; };
    view.setSize(QSizeF(200, 100));
    view.setTerminal(&term);
    auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent ev(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&view, &ev);
    };
    press(Qt::Key_Up, Qt::NoModifier);
    press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    press(Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    press(Qt::Key_F5, Qt::ShiftModifier);
    press(Qt::Key_Backspace, Qt::NoModifier);
    term.write("\x1b[?1h\x1b=");
    press(Qt::Key_Left, Qt::NoModifier);
    press(Qt::Key_5, Qt::KeypadModifier, QStringLiteral("5"));
    EXPECT_EQ(sent, "\x1b[A\x03"
                    "a\x1b[15;2~\x7f\x1bOD\x1bOu");
}

TEST(TerminalView, ScrollOffsetMovesThroughTheHistory) {
    TerminalView view;
    ot::Terminal term(10, 3, 100);
    view.setSize(QSizeF(view.cellSize().width() * 10, view.cellSize().height() * 3));
    view.setTerminal(&term);
    for (int i = 0; i < 10; ++i)
        term.write("line" + std::to_string(i) + "\r\n");
    view.outputArrived();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.maxScrollOffset(), 8);
    EXPECT_EQ(view.scrollOffset(), 8);
    view.setScrollOffset(0);
    EXPECT_EQ(view.scrollOffset(), 0);
    view.setSelection(-8, 0, -7, 5);
    EXPECT_EQ(view.selectedText().toStdString(), "line0\nline1");
    // New output moves neither the lines shown nor the selected text.
    view.setScrollOffset(2);
    for (int i = 10; i < 15; ++i)
        term.write("line" + std::to_string(i) + "\r\n");
    view.outputArrived();
    QTest::qWait(40);
    EXPECT_EQ(view.scrollOffset(), 2);
    EXPECT_EQ(view.maxScrollOffset(), 13);
    EXPECT_EQ(view.selectedText().toStdString(), "line0\nline1");
}

TEST(TerminalView, WheelScrollsHistoryOrSendsArrowsOrReportsMouse) {
    TerminalView view;
    ot::Terminal term(10, 3, 100);
    std::string sent;
    term.onInput = [&](std::string_view s) { sent += s; };
    view.setSize(QSizeF(view.cellSize().width() * 10, view.cellSize().height() * 3));
    view.setTerminal(&term);
    for (int i = 0; i < 10; ++i)
        term.write("line\r\n");
    auto wheel = [&](int delta) {
        QWheelEvent ev(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &ev);
    };
    wheel(120);
    EXPECT_EQ(view.scrollOffset(), view.maxScrollOffset() - 3);
    EXPECT_EQ(sent, "");
    // A touchpad's small deltas add up to a step.
    wheel(40);
    wheel(40);
    EXPECT_EQ(view.scrollOffset(), view.maxScrollOffset() - 3);
    wheel(40);
    EXPECT_EQ(view.scrollOffset(), view.maxScrollOffset() - 6);
    term.write("\x1b[?1049h");
    wheel(-120);
    EXPECT_EQ(sent, "\x1b[B\x1b[B\x1b[B");
    sent.clear();
    term.write("\x1b[?1000h\x1b[?1006h");
    wheel(120);
    EXPECT_EQ(sent, "\x1b[<64;1;1M");
}

// Leaves an image of a coloured ls listing in "Default Dark" next to the test binary.
TEST(TerminalView, ScreenshotOfColouredListing) {
    QFile f(QStringLiteral(OT_TERMINAL_FIXTURES "/ls_color.raw"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TerminalView view;
    ot::Terminal term(80, 24);
    view.setSize(QSizeF(view.cellSize().width() * 80, view.cellSize().height() * 24));
    view.setTerminal(&term);
    term.write(f.readAll().toStdString());
    QImage img = render(view);
    EXPECT_TRUE(img.save(QStringLiteral(OT_ARTIFACT_DIR "/terminal_view_default_dark.png")));
    // Directory names in ls's blue.
    bool sawBlue = false;
    const QColor blue = QColor::fromRgb(TerminalView::defaultDark()[TerminalView::Ansi0 + 12]);
    for (int y = 0; y < img.height() && !sawBlue; ++y)
        for (int x = 0; x < img.width() && !sawBlue; ++x)
            sawBlue = img.pixelColor(x, y) == blue;
    EXPECT_TRUE(sawBlue);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
