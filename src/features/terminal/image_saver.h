#pragma once

#include "core/images/terminal_images.h"

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace otterterm {

class FileDialogs;

// The name "Save as…" suggests: the display name, with the format's extension when it has no dot.
QString suggestedImageFileName(const TerminalImage& image);

// "Save as…" of the image viewer: the image's bytes unchanged into a file the user picks.
class ImageSaver : public QObject {
    Q_OBJECT
public:
    ImageSaver(FileDialogs& files, std::function<void(const QString&)> showMessage,
               QObject* parent = nullptr);

    // The image at index of the session's images as they are now.
    Q_INVOKABLE void saveImage(QObject* images, int index);
    QCoro::Task<> save(TerminalImage image);

private:
    FileDialogs& m_files;
    std::function<void(const QString&)> m_showMessage;
};

} // namespace otterterm
