#pragma once

#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QVector>
#include <array>
#include <unordered_map>
#include <vector>

namespace otterterm {

// Which font holds each character's glyphs (the view's font, or the one Qt falls back to) and where
// they sit in the cell, shaped once per character and style and kept for the view's life. A
// reference returned stays valid until the next call.
class GlyphCache {
public:
    // Regular, bold, italic, bold italic.
    enum Style { Regular = 0, Bold = 1, Italic = 2, BoldItalic = 3 };
    struct Glyph {
        int font = 0; // index into fonts()
        quint32 index = 0;
        QPointF offset; // from the cell's left edge on the baseline
    };
    using Glyphs = std::vector<Glyph>;

    explicit GlyphCache(const QFont& font);

    // The glyphs of one cell's text: a character, or a character with its combining marks.
    const Glyphs& glyphs(char32_t ch, int style);
    const Glyphs& glyphs(const QString& cluster, int style);
    const QRawFont& font(int i) const { return m_fonts[std::size_t(i)]; }
    // The font most characters come from, the one cells are measured in.
    const QFont& primary() const { return m_primary; }

private:
    Glyphs shape(const QString& text, int style);

    QFont m_primary;
    std::array<QFont, 4> m_styled;
    std::vector<QRawFont> m_fonts;
    std::array<std::array<Glyphs, 128>, 4> m_ascii;
    std::array<std::array<bool, 128>, 4> m_asciiShaped{};
    std::unordered_map<std::uint64_t, Glyphs> m_chars; // style << 32 | character
    std::unordered_map<QString, Glyphs> m_clusters;    // style digit, then the text
};

} // namespace otterterm
