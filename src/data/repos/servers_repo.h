#pragma once

#include "data/db/app_database.h"

#include <QCoroTask>

namespace otterterm {

// Saved hosts. Within each group, and among the ungrouped hosts, sortIndex runs 0, 1, 2, ... in
// display order; every move or delete renumbers the lists it touches.
class ServersRepo {
public:
    explicit ServersRepo(AppDatabase& database)
        : m_db(database) {}

    void watchAll(QObject* context, std::function<void(const QList<Server>&)> onResult,
                  std::function<void(const QString&)> onError = {});
    QCoro::Task<QList<Server>> getAll();
    QCoro::Task<Server> getById(qint64 id);
    QCoro::Task<QList<Server>> inGroup(std::optional<qint64> groupId);
    // Without a sortIndex the host goes after the others of its group.
    QCoro::Task<qint64> add(ServersCompanion row);
    QCoro::Task<> update(qint64 id, ServersCompanion row);
    QCoro::Task<> touch(qint64 id);
    QCoro::Task<> assign(QList<qint64> ids, std::optional<qint64> groupId);
    QCoro::Task<> moveToGroup(qint64 id, std::optional<qint64> groupId,
                              std::optional<int> index = std::nullopt);
    QCoro::Task<> remove(qint64 id);

    // Worker-side steps, shared with the host-groups repository's transactions.
    static QList<Server> hostsInGroup(db::SqliteConnection& c, std::optional<qint64> groupId);
    static void assignIds(db::SqliteConnection& c, const QList<qint64>& ids, std::optional<qint64> groupId);
    static QList<qint64> idsOf(const QList<Server>& hosts);

private:
    AppDatabase& m_db;
};

} // namespace otterterm
