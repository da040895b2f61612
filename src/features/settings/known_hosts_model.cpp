#include "features/settings/known_hosts_model.h"

#include "platform/message_service.h"

namespace otterterm {

KnownHostsModel::KnownHostsModel(KnownHosts& store, MessageService& messages, QObject* parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_messages(messages) {
    reload();
}

void KnownHostsModel::reload() {
    beginResetModel();
    m_entries = m_store.entries();
    endResetModel();
    emit changed();
}

QString KnownHostsModel::detailsOf(const KnownHostEntry& entry) {
    QStringList lines;
    if (entry.keyType)
        lines << *entry.keyType;
    lines << entry.fingerprint;
    if (entry.acceptedAt)
        lines << QStringLiteral("accepted ") +
                     entry.acceptedAt->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return lines.join(u'\n');
}

int KnownHostsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant KnownHostsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const KnownHostEntry& entry = m_entries.at(index.row());
    switch (role) {
    case TitleRole:
        return KnownHosts::keyFor(entry.host, entry.port);
    case DetailsRole:
        return detailsOf(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> KnownHostsModel::roleNames() const {
    return {{TitleRole, "title"}, {DetailsRole, "details"}};
}

QCoro::Task<> KnownHostsModel::run(QCoro::Task<> change) {
    try {
        co_await change;
    } catch (const std::exception& error) {
        m_messages.show(QStringLiteral("Failed to update known hosts: ") + QString::fromUtf8(error.what()));
    }
    reload();
}

void KnownHostsModel::forget(int row) {
    if (row < 0 || row >= m_entries.size())
        return;
    const KnownHostEntry entry = m_entries.at(row);
    run(m_store.remove(entry.host, entry.port));
}

void KnownHostsModel::forgetAll() {
    run(m_store.clear());
}

} // namespace otterterm
