#pragma once

#include "core/images/terminal_images.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace otterterm {

// Width and height from the image's header alone, never decoding the pixels; none when the header
// cannot be read.
std::optional<QSize> readDimensions(const QByteArray& bytes);

// What the image viewer shows: which of the session's images, its title, position and caption, and
// the pan-and-zoom transform of the picture. Follows the session's images as they change.
class ImageViewerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* images READ images WRITE setImages NOTIFY changed)
    // The index asked for; `shownIndex` is the one shown, clamped to the images there are.
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY changed)
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "2/5"
    Q_PROPERTY(QString position READ position NOTIFY changed)
    Q_PROPERTY(QByteArray bytes READ bytes NOTIFY changed)
    // False when the header cannot be read: the picture area shows the broken-image panel.
    Q_PROPERTY(bool readable READ readable NOTIFY changed)
    Q_PROPERTY(QSize dimensions READ dimensions NOTIFY changed)
    // "PNG  ·  800 × 600  ·  12.3 KB  ·  from terminal"
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(qreal zoom READ zoom NOTIFY transformChanged)
    Q_PROPERTY(QPointF pan READ pan NOTIFY transformChanged)
    // The picture area: its size in units and the screen's pixels per unit.
    Q_PROPERTY(QSizeF areaSize READ areaSize WRITE setAreaSize NOTIFY areaChanged)
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY areaChanged)
    // Width in pixels to decode the picture at: its own width when that is smaller than the area's
    // pixels, else the area's pixels, kept within 256–4096.
    Q_PROPERTY(int decodeWidth READ decodeWidth NOTIFY areaChanged)
    // Where the picture goes in the area: at its own size or fitted, centred, then zoomed and panned.
    Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY pictureRectChanged)
public:
    static constexpr qreal kToggleZoom = 2.5;
    static constexpr qreal kMaxZoom = 10;

    explicit ImageViewerController(QObject* parent = nullptr);

    SessionImages* images() const { return m_images; }
    void setImages(QObject* images);
    int index() const { return m_index; }
    void setIndex(int index);
    int shownIndex() const;
    int count() const { return int(m_list.size()); }
    QString title() const;
    QString position() const;
    QByteArray bytes() const;
    bool readable() const { return dimensionsOfShown().has_value(); }
    QSize dimensions() const { return dimensionsOfShown().value_or(QSize()); }
    QString caption() const;
    qreal zoom() const { return m_zoom; }
    QPointF pan() const { return m_pan; }
    QSizeF areaSize() const { return m_area; }
    void setAreaSize(QSizeF size);
    qreal devicePixelRatio() const { return m_devicePixelRatio; }
    void setDevicePixelRatio(qreal ratio);
    int decodeWidth() const;
    QRectF pictureRect() const;

    // Moves delta images on, wrapping at either end, and resets the zoom; nothing with fewer than two.
    Q_INVOKABLE void step(int delta);
    // From the identity to 2.5 times around the point, and from any zoom back to the identity.
    Q_INVOKABLE void toggleZoom(QPointF at);
    // Multiplies the zoom by factor, keeping the picture's point under `at` where it is.
    Q_INVOKABLE void zoomAt(qreal factor, QPointF at);
    Q_INVOKABLE void panBy(QPointF delta);

signals:
    void changed();
    void transformChanged();
    void areaChanged();
    void pictureRectChanged();

private:
    struct CachedDimensions {
        QByteArray pinned; // keeps the bytes the key points into alive
        std::optional<QSize> size;
    };

    void reload();
    void resetTransform();
    const TerminalImage* shown() const;
    std::optional<QSize> dimensionsOfShown() const;

    QPointer<SessionImages> m_images;
    QList<TerminalImage> m_list;
    int m_index = 0;
    qreal m_zoom = 1;
    QPointF m_pan;
    QSizeF m_area;
    qreal m_devicePixelRatio = 1;
    // Each image's header is read once while the viewer is open.
    mutable QHash<const char*, CachedDimensions> m_dimensions;
};

} // namespace otterterm
