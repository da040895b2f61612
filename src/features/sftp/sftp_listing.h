#pragma once

#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

namespace otterterm {

// One entry of a remote directory with the attributes the server sent (any of them may be missing).
struct SftpEntry {
    QString name;
    std::optional<uint64_t> size;
    std::optional<uint32_t> mtime; // seconds since the epoch
    std::optional<uint32_t> permissions;

    // Only a directory's own file type counts: no permission bits, or a symbolic link, is a file.
    bool isDirectory() const;
    bool operator==(const SftpEntry&) const = default;
};

// The child of name in path; the name goes in as typed, so one holding "/" reaches deeper.
QString joinPath(const QString& path, const QString& name);
// path without its last part; "/" stays "/".
QString parentPath(const QString& path);
// A name with a "." after its first character whose extension is a picture format we show.
bool looksLikeImage(const QString& name);
// "1023 B", "1.5 KB", "1.0 MB", "1.00 GB".
QString formatSize(uint64_t bytes);
// Size (files only) and local modification time, each when known, joined by "  ·  ".
QString entrySubtitle(const SftpEntry& entry);
// Drops "." and "..", then directories first, each kind by name compared in lower case.
QVector<SftpEntry> sortedListing(QVector<SftpEntry> entries);

} // namespace otterterm
