#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace otterterm {

// Draws an encoded image file (PNG, JPEG, GIF, WebP, BMP), decoded off the UI thread at a given
// width to keep memory small: fitted into the item, or cropped to fill it with rounded corners.
class EncodedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    // Decode at most this many pixels wide (the height follows); 0 decodes at the image's own size.
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY decodeWidthChanged)
    Q_PROPERTY(bool cropToFill READ cropToFill WRITE setCropToFill NOTIFY cropToFillChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    // Capitalised as QML needs enumerators to be.
    enum Status { Empty, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit EncodedImage(QQuickItem* parent = nullptr);

    const QByteArray& bytes() const { return m_bytes; }
    void setBytes(const QByteArray& bytes);
    int decodeWidth() const { return m_decodeWidth; }
    void setDecodeWidth(int width);
    bool cropToFill() const { return m_cropToFill; }
    void setCropToFill(bool on);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    Status status() const { return m_status; }

    void paint(QPainter* painter) override;

    // The decoding itself: none decodes at the image's own size; a null image on failure.
    static QImage decode(const QByteArray& bytes, int maxWidth);

signals:
    void bytesChanged();
    void decodeWidthChanged();
    void cropToFillChanged();
    void radiusChanged();
    void statusChanged();

private:
    void startDecoding();
    void setStatus(Status status);

    QByteArray m_bytes;
    int m_decodeWidth = 0;
    bool m_cropToFill = false;
    qreal m_radius = 0;
    Status m_status = Empty;
    QImage m_image;
    QFutureWatcher<QImage>* m_decoding = nullptr;
};

} // namespace otterterm
