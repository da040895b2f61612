#include "data/repos/servers_repo.h"

#include <QCoroFuture>

namespace otterterm {

namespace {

const QString hostOrder = QStringLiteral("sort_index ASC, label ASC");

QVariant groupValue(std::optional<qint64> groupId) {
    return groupId ? QVariant(*groupId) : QVariant();
}

// The condition that picks the hosts of a group, or the ungrouped hosts.
std::pair<QString, QVariantList> groupCondition(std::optional<qint64> groupId) {
    if (groupId)
        return {QStringLiteral("group_id = ?"), {*groupId}};
    return {QStringLiteral("group_id IS NULL"), {}};
}

} // namespace

QList<Server> ServersRepo::hostsInGroup(db::SqliteConnection& c, std::optional<qint64> groupId) {
    const auto [where, args] = groupCondition(groupId);
    return db::select<Server>(c, where, args, hostOrder);
}

void ServersRepo::assignIds(db::SqliteConnection& c, const QList<qint64>& ids,
                            std::optional<qint64> groupId) {
    c.transaction([&] {
        for (qsizetype i = 0; i < ids.size(); ++i)
            c.exec(QStringLiteral("UPDATE servers SET group_id = ?, sort_index = ? WHERE id = ?"),
                   {groupValue(groupId), qint64(i), ids[i]});
    });
}

QList<qint64> ServersRepo::idsOf(const QList<Server>& hosts) {
    QList<qint64> ids;
    ids.reserve(hosts.size());
    for (const Server& host : hosts)
        ids.append(host.id);
    return ids;
}

void ServersRepo::watchAll(QObject* context, std::function<void(const QList<Server>&)> onResult,
                           std::function<void(const QString&)> onError) {
    m_db.watchAll<Server>(hostOrder, context, std::move(onResult), std::move(onError));
}

QCoro::Task<QList<Server>> ServersRepo::getAll() {
    auto query = m_db.run([](db::SqliteConnection& c) { return db::select<Server>(c); });
    co_return co_await query;
}

QCoro::Task<Server> ServersRepo::getById(qint64 id) {
    auto query = m_db.run(
        [id](db::SqliteConnection& c) { return db::selectOne<Server>(c, QStringLiteral("id = ?"), {id}); });
    co_return co_await query;
}

QCoro::Task<QList<Server>> ServersRepo::inGroup(std::optional<qint64> groupId) {
    auto query = m_db.run([groupId](db::SqliteConnection& c) { return hostsInGroup(c, groupId); });
    co_return co_await query;
}

QCoro::Task<qint64> ServersRepo::add(ServersCompanion row) {
    // The index is read in the insert's own job, so adds started together never share one.
    auto query = m_db.run([row](db::SqliteConnection& c) {
        ServersCompanion placed = row;
        if (!placed.sortIndex) {
            const auto [where, args] = groupCondition(placed.groupId.value_or(std::nullopt));
            placed.sortIndex = db::nextSortIndex(c, Server::table, where, args);
        }
        return db::insert(c, placed);
    });
    co_return co_await query;
}

QCoro::Task<> ServersRepo::update(qint64 id, ServersCompanion row) {
    auto query =
        m_db.run([id, row](db::SqliteConnection& c) { db::update(c, row, QStringLiteral("id = ?"), {id}); });
    co_await query;
}

QCoro::Task<> ServersRepo::touch(qint64 id) {
    ServersCompanion row;
    row.lastUsedAt = std::optional<QDateTime>(QDateTime::currentDateTime());
    co_await update(id, row);
}

QCoro::Task<> ServersRepo::assign(QList<qint64> ids, std::optional<qint64> groupId) {
    auto query = m_db.run([ids, groupId](db::SqliteConnection& c) { assignIds(c, ids, groupId); });
    co_await query;
}

QCoro::Task<> ServersRepo::moveToGroup(qint64 id, std::optional<qint64> groupId, std::optional<int> index) {
    auto query = m_db.run([=](db::SqliteConnection& c) {
        c.transaction([&] {
            const Server host = db::selectOne<Server>(c, QStringLiteral("id = ?"), {id});
            QList<qint64> target = idsOf(hostsInGroup(c, groupId));
            target.removeAll(id);
            const qsizetype position =
                std::clamp<qsizetype>(index.value_or(int(target.size())), 0, target.size());
            target.insert(position, id);
            assignIds(c, target, groupId);
            if (host.groupId != groupId) {
                QList<qint64> old = idsOf(hostsInGroup(c, host.groupId));
                old.removeAll(id);
                assignIds(c, old, host.groupId);
            }
        });
    });
    co_await query;
}

QCoro::Task<> ServersRepo::remove(qint64 id) {
    auto query = m_db.run([id](db::SqliteConnection& c) {
        c.transaction([&] {
            const Server host = db::selectOne<Server>(c, QStringLiteral("id = ?"), {id});
            db::remove(c, Server::table, QStringLiteral("id = ?"), {id});
            assignIds(c, idsOf(hostsInGroup(c, host.groupId)), host.groupId);
        });
    });
    co_await query;
}

} // namespace otterterm
