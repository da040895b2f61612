#include "features/terminal/glyph_cache.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <algorithm>

namespace otterterm {

namespace {
// Far more than a screen shows; past it the shapes of rarely seen text are dropped.
constexpr std::size_t kMaxEntries = 8192;
} // namespace

GlyphCache::GlyphCache(const QFont& font) {
    // The family Qt picks for Latin letters from the list; in its own styles, taken by name, since
    // Qt 6.4 does not embolden a list's first family.
    QTextLayout layout(QStringLiteral("M"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    m_primary = font;
    if (!runs.isEmpty())
        m_primary.setFamilies({runs.first().rawFont().familyName()});
    for (int s = 0; s < 4; ++s) {
        QFont styled = font;
        styled.setBold(s & Bold);
        styled.setItalic(s & Italic);
        m_styled[std::size_t(s)] = styled;
        QFont own = m_primary;
        own.setBold(s & Bold);
        own.setItalic(s & Italic);
        m_fonts.push_back(QRawFont::fromFont(own)); // font s
    }
}

GlyphCache::Glyphs GlyphCache::shape(const QString& text, int style) {
    // What the view's own font has comes from it: Qt's fallback would take digits from an emoji font.
    const QRawFont& own = m_fonts[std::size_t(style)];
    const QList<uint> ucs4 = text.toUcs4();
    if (ucs4.size() == 1 && own.supportsCharacter(ucs4[0])) {
        const QList<quint32> indexes = own.glyphIndexesForString(text);
        if (indexes.size() == 1 && indexes[0] != 0)
            return {{style, indexes[0], QPointF()}};
    }
    QTextLayout layout(text, m_styled[std::size_t(style)]);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Glyphs out;
    if (!line.isValid())
        return out;
    const qreal ascent = line.ascent();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        auto at = std::find(m_fonts.begin(), m_fonts.end(), raw);
        if (at == m_fonts.end())
            at = m_fonts.insert(m_fonts.end(), raw);
        const int font = int(at - m_fonts.begin());
        const QVector<quint32> indexes = run.glyphIndexes();
        const QVector<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i)
            out.push_back({font, indexes[i], positions[i] - QPointF(0, ascent)});
    }
    return out;
}

const GlyphCache::Glyphs& GlyphCache::glyphs(char32_t ch, int style) {
    if (ch < 128) {
        auto& shaped = m_asciiShaped[std::size_t(style)][ch];
        auto& glyphs = m_ascii[std::size_t(style)][ch];
        if (!shaped) {
            glyphs = shape(QString(QChar(char16_t(ch))), style);
            shaped = true;
        }
        return glyphs;
    }
    const std::uint64_t key = std::uint64_t(style) << 32 | ch;
    if (auto it = m_chars.find(key); it != m_chars.end())
        return it->second;
    if (m_chars.size() >= kMaxEntries)
        m_chars.clear();
    return m_chars.emplace(key, shape(QString::fromUcs4(&ch, 1), style)).first->second;
}

const GlyphCache::Glyphs& GlyphCache::glyphs(const QString& cluster, int style) {
    const QString key = QString::number(style) + cluster;
    if (auto it = m_clusters.find(key); it != m_clusters.end())
        return it->second;
    if (m_clusters.size() >= kMaxEntries)
        m_clusters.clear();
    return m_clusters.emplace(key, shape(cluster, style)).first->second;
}

} // namespace otterterm
