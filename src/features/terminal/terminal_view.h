#pragma once

#include "core/terminal/search_hits.h"
#include "core/terminal/terminal.h"
#include "features/terminal/glyph_cache.h"
#include "features/terminal/paste_check.h"
#include "features/terminal/row_layout.h"
#include "features/terminal/terminal_selection.h"

#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace otterterm {

// Draws a terminal's screen and turns keys, mouse, wheel, paste and input-method text into input
// for it. The terminal itself belongs to the session; the view only borrows it.
//
// Each row is kept as an image, drawn anew only when the terminal damaged the row (or the view's
// own marks on it changed); when the whole screen scrolls, the images move with the text. Frames
// come at most once per display frame while output arrives, and not at all while nothing does;
// a blinking cursor has the only other timer, which runs only while the view has the focus.
class TerminalView : public QQuickPaintedItem {
    Q_OBJECT
    // 23 ARGB colours in scheme order: cursor, selection, foreground, background, the 16 ANSI
    // colours, search hit background, current search hit background, search hit foreground.
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
    // Lines scrolled from the top of the history: maxScrollOffset shows the live screen.
    Q_PROPERTY(int scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY scrollChanged)
    Q_PROPERTY(int maxScrollOffset READ maxScrollOffset NOTIFY scrollChanged)
    Q_PROPERTY(int visibleRows READ visibleRows NOTIFY scrollChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // In pixels; the line height is 1.2 times it.
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    // Ask before a paste with line breaks goes to a program that does not bracket pastes.
    Q_PROPERTY(bool confirmMultiLinePaste MEMBER m_confirmMultiLinePaste NOTIFY confirmMultiLinePasteChanged)
    // The paste waiting for the user's answer: its line count and first lines.
    Q_PROPERTY(int pendingPasteLines READ pendingPasteLines NOTIFY pastePendingChanged)
    Q_PROPERTY(QString pendingPastePreview READ pendingPastePreview NOTIFY pastePendingChanged)

public:
    enum Role {
        Cursor,
        Selection,
        Foreground,
        Background,
        Ansi0,
        SearchHitBackground = Ansi0 + 16,
        CurrentSearchHitBackground,
        SearchHitForeground,
        RoleCount
    };
    using Palette = std::array<QRgb, RoleCount>;
    static Palette defaultDark();

    explicit TerminalView(QQuickItem* parent = nullptr);
    ~TerminalView() override;

    void setTerminal(terminal::Terminal* terminal);
    terminal::Terminal* terminal() const { return m_term; }

    QVariantList colors() const;
    void setColors(const QVariantList& colors);
    void setPalette(const Palette& palette);
    const Palette& palette() const { return m_palette; }

    int scrollOffset() const;
    void setScrollOffset(int offset);
    int maxScrollOffset() const;
    int visibleRows() const { return m_term ? m_term->rows() : 0; }

    int fontSize() const { return m_font.pixelSize(); }
    void setFontSize(int pixels);

    // Selection in terminal line numbers (negative lines are history), end exclusive.
    void setSelection(int line0, int col0, int line1, int col1);
    void clearSelection();
    QString selectedText() const;
    bool hasSelection() const { return !m_selection.empty(); }
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    // Sends text as a paste, or first asks through pasteConfirmationRequested.
    void pasteText(const QString& text);
    int pendingPasteLines() const { return m_pendingPaste ? m_pendingPaste->lineCount : 0; }
    QString pendingPastePreview() const { return m_pendingPaste ? m_pendingPaste->firstLines : QString(); }
    // The user's answer about the pending paste.
    Q_INVOKABLE void confirmPaste();
    Q_INVOKABLE void cancelPaste();
    Q_INVOKABLE void clearScrollback();

    // Marks the hits of a search in the scheme's search colours, the current one (at first the
    // first) in its own.
    void setSearchHits(terminal::SearchHits hits);
    void setCurrentSearchHit(std::size_t index);
    const terminal::SearchHits& searchHits() const { return m_searchHits; }
    void setSearchHitsShown(bool shown);
    // Scrolls so that terminal lines first..last are all on screen, centred, unless they already
    // are; when they are more than a screen, the line `focus` is brought into view instead.
    void scrollIntoView(int first, int last, int focus);

    QSizeF cellSize() const { return {m_cellWidth, m_cellHeight}; }
    // Brings the row images up to date with the terminal now and asks for the changed parts to be
    // shown; the frame timer normally does this after output.
    void refresh();
    // Draws the row images as the last refresh left them, and the cursor.
    void paint(QPainter* painter) override;
    // Rows drawn anew since the view was made (what damage tracking saves shows here).
    std::uint64_t rowsPainted() const { return m_rowsPainted; }
    bool frameScheduled() const { return m_frameTimer.isActive(); }
    bool cursorBlinking() const { return m_blinkTimer.isActive(); }

signals:
    void colorsChanged();
    void scrollChanged();
    void selectionChanged();
    // The terminal's width in cells changed, so soft-wrapped lines were wrapped anew.
    void columnsChanged();
    void fontSizeChanged();
    void confirmMultiLinePasteChanged();
    void pastePendingChanged();
    // A paste with line breaks waits for confirmPaste or cancelPaste.
    void pasteConfirmationRequested();
    // A right click that the remote program did not ask to see, at a point in the item.
    void contextMenuRequested(qreal x, qreal y);
    // A Ctrl+click on a link in the text.
    void linkActivated(const QString& url);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct PaintedRow {
        RowLayout layout;
        QImage image;
        bool laidOut = false; // the layout matches the cells
        bool drawn = false;   // the image matches the layout and the view's marks
    };
    // The cursor as last drawn, in view rows.
    struct CursorState {
        bool shown = false;
        int col = 0;
        int row = 0;
        int span = 1;
        terminal::CursorShape shape = terminal::CursorShape::Block;
        bool focused = false;
        bool operator==(const CursorState&) const = default;
    };

    // A frame after output: now if the last one was a frame ago, else when it is.
    void scheduleFrame();
    // Every row is drawn again at the next frame, laid out again too when relayout is set.
    void redrawRows(bool relayout);
    RowColors rowColors() const;
    void drawRowImage(PaintedRow& row, int line);
    qreal rowTop(int y) const;
    QRectF rowRect(int y) const;
    CursorState currentCursor() const;
    QRectF cursorRect(const CursorState& c) const;
    void drawCursor(QPainter* p);
    // Redraws the cursor where it was and where it is, when that changed.
    void updateCursor();
    void updateBlinking();
    QPoint cellAt(QPointF pos) const;    // (col, terminal line) of the gap between cells nearest to pos
    QPoint cellUnder(QPointF pos) const; // (col, terminal line) of the cell pos is in
    // The screen cell under a point for mouse reports; the terminal clamps it to the screen.
    QPoint reportedCellAt(QPointF pos) const;
    int firstVisibleLine() const;
    void fitToSize();
    void followOutput();
    unsigned modifiersOf(Qt::KeyboardModifiers mods) const;
    bool reportMouse(QMouseEvent* event, terminal::MouseEvent kind);
    void updateMetrics();
    // Shift+PageUp/PageDown/Home/End move through the history; true when the key was one of them.
    bool scrollByKey(int key, Qt::KeyboardModifiers mods);
    // While dragging a selection past the top or bottom edge the view scrolls and the selection
    // follows the pointer.
    void extendSelectionTo(QPointF pos);
    void autoScroll();
    // The link under the pointer is underlined while Ctrl is held.
    void updateHoveredLink(Qt::KeyboardModifiers mods);
    void selectionChangedByMouse();

    terminal::Terminal* m_term = nullptr;
    Palette m_palette;
    QFont m_font;
    qreal m_cellWidth = 8;
    qreal m_cellHeight = 16;
    qreal m_ascent = 12;
    int m_scrollBack = 0; // lines above the live screen currently shown
    int m_lastHistory = 0;
    std::uint64_t m_lastScrolled = 0;
    bool m_selecting = false;
    TerminalSelection m_selection;
    int m_clickCount = 0; // presses in a row, for word and line selection
    QPointF m_lastPressPos;
    quint64 m_lastPressTime = 0;
    QPointF m_dragPos;
    QBasicTimer m_autoScrollTimer;
    QPointF m_hoverPos;
    std::optional<terminal::CellRange> m_hoveredLink;
    bool m_confirmMultiLinePaste = true;
    std::optional<MultiLinePaste> m_pendingPaste;
    QString m_pendingPasteText;
    QString m_preedit;
    std::uint64_t m_paintedChanges = ~std::uint64_t(0);
    QBasicTimer m_frameTimer;
    QElapsedTimer m_sinceFrame;
    qint64 m_frameCostNs = 0; // of the last frame: its refresh and its painting
    int m_syncFrames = 0;
    std::unique_ptr<GlyphCache> m_glyphs;
    RowMetrics m_metrics;
    std::vector<PaintedRow> m_rows; // by view row
    int m_paintedFirst = 0;         // the first visible line when the rows were drawn
    bool m_paintedReverse = false;
    std::uint64_t m_rowsPainted = 0;
    CursorState m_paintedCursor;
    QBasicTimer m_blinkTimer;
    bool m_blinkOn = true;
    Qt::MouseButton m_pressedButton = Qt::NoButton;
    int m_wheelDelta = 0; // wheel movement not yet a whole step, in eighths of a degree
    terminal::SearchHits m_searchHits;
    std::size_t m_currentHit = 0;
    bool m_searchHitsShown = true;
};

} // namespace otterterm
