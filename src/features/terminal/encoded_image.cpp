/*
 * Decodes image bytes on a worker thread and paints the result. A change of bytes or decode width
 * drops the shown image and restarts decoding through a QFutureWatcher, whose finished handler
 * stores the image and sets Ready or Failed. Crop and radius changes only repaint.
 */
#include "features/terminal/encoded_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

namespace otterterm {

EncodedImage::EncodedImage(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

QImage EncodedImage::decode(const QByteArray& bytes, int maxWidth) {
    // A non-const copy for QBuffer; it shares data with bytes unless written.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Only downscales: a 4000x3000 image at maxWidth 800 is read at 800x600. A narrower image, or
    // one whose size is unknown, is read as is, and the height never drops below 1.
    if (maxWidth > 0 && size.isValid() && size.width() > maxWidth)
        reader.setScaledSize(
            QSize(maxWidth, std::max(1, int(std::lround(qreal(size.height()) * maxWidth / size.width())))));
    return reader.read();
}

void EncodedImage::setBytes(const QByteArray& bytes) {
    // Compares the data pointer and size, not the contents, so equal bytes held in a different
    // array decode again.
    if (m_bytes.constData() == bytes.constData() && m_bytes.size() == bytes.size())
        return;
    m_bytes = bytes;
    emit bytesChanged();
    startDecoding();
}

void EncodedImage::setDecodeWidth(int width) {
    if (m_decodeWidth == width)
        return;
    m_decodeWidth = width;
    emit decodeWidthChanged();
    startDecoding();
}

void EncodedImage::setCropToFill(bool on) {
    if (m_cropToFill == on)
        return;
    m_cropToFill = on;
    emit cropToFillChanged();
    update();
}

void EncodedImage::setRadius(qreal radius) {
    if (m_radius == radius)
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void EncodedImage::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

// A decoding that is no longer wanted runs to its end on its own; nobody waits for its result.
void EncodedImage::startDecoding() {
    if (m_decoding) {
        // Disconnecting first keeps an outdated result from landing in m_image.
        m_decoding->disconnect(this);
        m_decoding->deleteLater();
        m_decoding = nullptr;
    }
    m_image = QImage();
    update();
    if (m_bytes.isEmpty()) {
        setStatus(Empty);
        return;
    }
    setStatus(Loading);
    m_decoding = new QFutureWatcher<QImage>(this);
    connect(m_decoding, &QFutureWatcher<QImage>::finished, this, [this, watcher = m_decoding] {
        m_image = watcher->result();
        watcher->deleteLater();
        m_decoding = nullptr;
        setStatus(m_image.isNull() ? Failed : Ready);
        update();
    });
    m_decoding->setFuture(QtConcurrent::run(&EncodedImage::decode, m_bytes, m_decodeWidth));
}

void EncodedImage::paint(QPainter* painter) {
    if (m_image.isNull())
        return;
    const QRectF box = boundingRect();
    const QSizeF image = m_image.size();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_cropToFill) {
        painter->drawImage(box, m_image);
        return;
    }
    // Cover the box, cutting the overhang off both sides equally.
    const qreal scale = std::max(box.width() / image.width(), box.height() / image.height());
    // For a 100x50 box over a 400x400 image, scale is 0.25 and shown is 400x200, so the source
    // starts at y 100.
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2),
                        shown);
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    painter->setClipPath(clip);
    painter->drawImage(box, m_image, source);
}

} // namespace otterterm
