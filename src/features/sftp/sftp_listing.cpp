/*
 * Helpers for the file browser: joining remote paths and finding a parent, classifying entries as
 * directories or images from their attributes, and turning sizes and times into a row subtitle.
 * sortedListing prepares a server listing for SftpEntryModel.
 */
#include "features/sftp/sftp_listing.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace otterterm {

namespace {
// The POSIX file-type field of a mode and its directory value. The permission bits outside the
// field are ignored.
constexpr uint32_t kFileTypeMask = 0170000;
constexpr uint32_t kDirectoryType = 0040000;
} // namespace

bool SftpEntry::isDirectory() const {
    // An entry without permissions is never a directory.
    return permissions && (*permissions & kFileTypeMask) == kDirectoryType;
}

QString joinPath(const QString& path, const QString& name) {
    // Avoids a doubled slash at the root: ("/", "etc") gives "/etc" and ("/home", "me") gives
    // "/home/me".
    return path == QStringLiteral("/") ? QLatin1Char('/') + name : path + QLatin1Char('/') + name;
}

QString parentPath(const QString& path) {
    // "/a/b" gives "/a". "/a" has its slash at 0 and gives "/". A path with no slash (-1) also
    // gives "/".
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

bool looksLikeImage(const QString& name) {
    const auto dot = name.lastIndexOf(QLatin1Char('.'));
    // Rejecting dot < 1 also rejects names that start with their only dot, so ".png" is not an
    // image.
    if (dot < 1)
        return false;
    static const QStringList extensions = {QStringLiteral(".png"),  QStringLiteral(".jpg"),
                                           QStringLiteral(".jpeg"), QStringLiteral(".gif"),
                                           QStringLiteral(".webp"), QStringLiteral(".bmp")};
    return extensions.contains(name.mid(dot).toLower());
}

// Uses 1024-based steps with one decimal below a gigabyte: 1536 bytes is 1536/1024 = "1.5 KB".
QString formatSize(uint64_t bytes) {
    const auto value = static_cast<double>(bytes);
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(value / 1024, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1073741824)
        return QString::number(value / 1048576, 'f', 1) + QStringLiteral(" MB");
    return QString::number(value / 1073741824, 'f', 2) + QStringLiteral(" GB");
}

QString entrySubtitle(const SftpEntry& entry) {
    QStringList parts;
    if (!entry.isDirectory() && entry.size)
        parts << formatSize(*entry.size);
    if (entry.mtime)
        parts << QDateTime::fromSecsSinceEpoch(*entry.mtime).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return parts.join(QStringLiteral("  ·  "));
}

// stable_sort keeps the server's order among names that are equal in lower case, such as "Readme"
// and "README".
QVector<SftpEntry> sortedListing(QVector<SftpEntry> entries) {
    entries.removeIf(
        [](const SftpEntry& e) { return e.name == QStringLiteral(".") || e.name == QStringLiteral(".."); });
    std::stable_sort(entries.begin(), entries.end(), [](const SftpEntry& a, const SftpEntry& b) {
        if (a.isDirectory() != b.isDirectory())
            return a.isDirectory();
        return a.name.toLower() < b.name.toLower();
    });
    return entries;
}

} // namespace otterterm
