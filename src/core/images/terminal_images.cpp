/*
 * Keeps the images one session received, appending each new one and evicting the oldest to stay
 * within the count and byte limits, then emits changed.
 */
#include "core/images/terminal_images.h"

namespace otterterm {

QString TerminalImage::displayName() const {
    if (name)
        return *name;
    return QString::fromStdString(imageDisplayName(std::nullopt, format));
}

SessionImages::SessionImages(QObject* parent)
    : QObject(parent) {}

bool SessionImages::add(TerminalImage image) {
    if (image.bytes.size() > kMaxTotalBytes)
        return false;
    m_totalBytes += image.bytes.size();
    m_images.append(std::move(image));
    // The new image is no larger than the byte limit alone, so evicting from the front never
    // removes it.
    while (m_images.size() > kMaxCount || m_totalBytes > kMaxTotalBytes) {
        m_totalBytes -= m_images.front().bytes.size();
        m_images.removeFirst();
    }
    emit changed();
    return true;
}

void SessionImages::clear() {
    if (m_images.isEmpty())
        return;
    m_images.clear();
    m_totalBytes = 0;
    emit changed();
}

} // namespace otterterm
