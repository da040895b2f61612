#pragma once

#include "core/images/image_format.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace otterterm {

enum class ImageOrigin { terminal, sftp };

// One image a session keeps: the encoded file exactly as received.
struct TerminalImage {
    QByteArray bytes;
    ImageFormat format = ImageFormat::png;
    ImageOrigin origin = ImageOrigin::terminal;
    std::optional<QString> name; // sanitised

    QString displayName() const;
    bool operator==(const TerminalImage&) const = default;
};

// The images of one session, oldest first: at most 12 and at most 24 MiB together. Listeners hear
// of every change through `changed`.
class SessionImages : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCount = 12;
    static constexpr qint64 kMaxTotalBytes = 24 * 1024 * 1024;

    explicit SessionImages(QObject* parent = nullptr);

    QList<TerminalImage> images() const { return m_images; }
    bool isEmpty() const { return m_images.isEmpty(); }
    qint64 totalBytes() const { return m_totalBytes; }

    // False (and nothing changes) for an image above the total limit. Otherwise it is kept and the
    // oldest images make room for it.
    bool add(TerminalImage image);
    void clear();

signals:
    void changed();

private:
    QList<TerminalImage> m_images;
    qint64 m_totalBytes = 0;
};

} // namespace otterterm
