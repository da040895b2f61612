#include "data/repos/host_groups_repo.h"

#include <QCoroFuture>

namespace otterterm {

namespace {

const QString groupOrder = QStringLiteral("sort_index ASC, id ASC");

} // namespace

void HostGroupsRepo::watchAll(QObject* context, std::function<void(const QList<HostGroup>&)> onResult,
                              std::function<void(const QString&)> onError) {
    m_db.watchAll<HostGroup>(groupOrder, context, std::move(onResult), std::move(onError));
}

QCoro::Task<QList<HostGroup>> HostGroupsRepo::getAll() {
    auto query =
        m_db.run([](db::SqliteConnection& c) { return db::select<HostGroup>(c, {}, {}, groupOrder); });
    co_return co_await query;
}

QCoro::Task<qint64> HostGroupsRepo::add(QString name) {
    // The index is read in the insert's own job, so adds started together never share one.
    auto insert = m_db.run([name = name.trimmed()](db::SqliteConnection& c) {
        HostGroupsCompanion row;
        row.name = name;
        row.sortIndex = db::nextSortIndex(c, HostGroup::table);
        row.collapsed = false;
        return db::insert(c, row);
    });
    co_return co_await insert;
}

QCoro::Task<> HostGroupsRepo::rename(qint64 id, QString name) {
    HostGroupsCompanion row;
    row.name = name.trimmed();
    auto query =
        m_db.run([id, row](db::SqliteConnection& c) { db::update(c, row, QStringLiteral("id = ?"), {id}); });
    co_await query;
}

QCoro::Task<> HostGroupsRepo::setCollapsed(qint64 id, bool collapsed) {
    HostGroupsCompanion row;
    row.collapsed = collapsed;
    auto query =
        m_db.run([id, row](db::SqliteConnection& c) { db::update(c, row, QStringLiteral("id = ?"), {id}); });
    co_await query;
}

QCoro::Task<> HostGroupsRepo::reorder(QList<qint64> ids) {
    auto query = m_db.run([ids](db::SqliteConnection& c) {
        c.transaction([&] {
            for (qsizetype i = 0; i < ids.size(); ++i)
                c.exec(QStringLiteral("UPDATE host_groups SET sort_index = ? WHERE id = ?"),
                       {qint64(i), ids[i]});
        });
    });
    co_await query;
}

QCoro::Task<> HostGroupsRepo::remove(qint64 id) {
    auto query = m_db.run([id](db::SqliteConnection& c) {
        c.transaction([&] {
            QList<qint64> ids = ServersRepo::idsOf(ServersRepo::hostsInGroup(c, std::nullopt));
            ids += ServersRepo::idsOf(ServersRepo::hostsInGroup(c, id));
            db::remove(c, HostGroup::table, QStringLiteral("id = ?"), {id});
            ServersRepo::assignIds(c, ids, std::nullopt);
        });
    });
    co_await query;
}

} // namespace otterterm
