#include "core/private_file.h"

#include "core/error.h"

#include <QSaveFile>

namespace otterterm {

void writePrivateFile(const QString& path, QByteArrayView bytes) {
    // Flushed first: Qt 6.4's commit() renames even when its own final flush failed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace otterterm
