#pragma once

#include "features/sftp/sftp_listing.h"

#include <QAbstractListModel>
#include <optional>

namespace otterterm {

// The rows of the listing: ".." first unless the directory is "/", then the entries as given.
class SftpEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, SubtitleRole, KindRole, IsDirectoryRole, IsImageRole };

    using QAbstractListModel::QAbstractListModel;

    void setListing(bool hasUpRow, QVector<SftpEntry> entries);
    // The entry of a row; none for ".." and rows out of range.
    std::optional<SftpEntry> entryAt(int row) const;
    bool isUpRow(int row) const { return m_hasUpRow && row == 0; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool m_hasUpRow = false;
    QVector<SftpEntry> m_entries;
};

} // namespace otterterm
