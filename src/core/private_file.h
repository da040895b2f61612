#pragma once

#include <QByteArrayView>
#include <QString>

namespace otterterm {

// Replaces the file at path with bytes, readable by its owner only. Through a temporary file and a
// rename, so a crash or a full disk leaves the old file whole. Throws Error("Cannot write <path>: …").
void writePrivateFile(const QString& path, QByteArrayView bytes);

} // namespace otterterm
