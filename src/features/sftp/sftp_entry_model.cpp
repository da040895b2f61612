/*
 * Shows an SftpEntry vector to QML as list rows, with an optional ".." row in front. When that row
 * is present every entry shifts down by one, and entryAt maps a view row back to the vector.
 * setListing replaces the flag and the entries inside one model reset, so views never see them out
 * of step.
 */
#include "features/sftp/sftp_entry_model.h"

namespace otterterm {

void SftpEntryModel::setListing(bool hasUpRow, QVector<SftpEntry> entries) {
    beginResetModel();
    m_hasUpRow = hasUpRow;
    m_entries = std::move(entries);
    endResetModel();
}

std::optional<SftpEntry> SftpEntryModel::entryAt(int row) const {
    // Example: with the up row, row 3 maps to m_entries[2], while row 0 maps to -1 and gives none.
    const int index = row - (m_hasUpRow ? 1 : 0);
    if (index < 0 || index >= m_entries.size())
        return std::nullopt;
    return m_entries[index];
}

int SftpEntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size()) + (m_hasUpRow ? 1 : 0);
}

QVariant SftpEntryModel::data(const QModelIndex& index, int role) const {
    // The up row answers its own roles. Every other role, IsDirectoryRole and IsImageRole
    // included, returns false.
    if (isUpRow(index.row())) {
        switch (role) {
        case NameRole:
            return QStringLiteral("..");
        case KindRole:
            return QStringLiteral("up");
        case SubtitleRole:
            return QString();
        default:
            return false;
        }
    }
    const auto entry = entryAt(index.row());
    if (!entry)
        return {};
    // A directory is never an image, even with a picture extension: a folder named "shots.png" has
    // kind "folder".
    const bool image = !entry->isDirectory() && looksLikeImage(entry->name);
    switch (role) {
    case NameRole:
        return entry->name;
    case SubtitleRole:
        return entrySubtitle(*entry);
    case KindRole:
        return entry->isDirectory() ? QStringLiteral("folder")
               : image              ? QStringLiteral("image")
                                    : QStringLiteral("file");
    case IsDirectoryRole:
        return entry->isDirectory();
    case IsImageRole:
        return image;
    default:
        return {};
    }
}

// These are the names QML delegates bind to for each role.
QHash<int, QByteArray> SftpEntryModel::roleNames() const {
    return {{NameRole, "name"},
            {SubtitleRole, "subtitle"},
            {KindRole, "kind"},
            {IsDirectoryRole, "isDirectory"},
            {IsImageRole, "isImage"}};
}

} // namespace otterterm
