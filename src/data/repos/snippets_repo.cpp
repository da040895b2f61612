#include "data/repos/snippets_repo.h"

#include <QCoroFuture>

namespace otterterm {

void SnippetsRepo::watchAll(QObject* context, std::function<void(const QList<Snippet>&)> onResult,
                            std::function<void(const QString&)> onError) {
    m_db.watchAll<Snippet>(QStringLiteral("label ASC"), context, std::move(onResult), std::move(onError));
}

QCoro::Task<QList<Snippet>> SnippetsRepo::getAll() {
    auto query = m_db.run([](db::SqliteConnection& c) { return db::select<Snippet>(c); });
    co_return co_await query;
}

QCoro::Task<qint64> SnippetsRepo::add(SnippetsCompanion row) {
    auto query = m_db.run([row](db::SqliteConnection& c) { return db::insert(c, row); });
    co_return co_await query;
}

QCoro::Task<> SnippetsRepo::update(qint64 id, SnippetsCompanion row) {
    auto query =
        m_db.run([id, row](db::SqliteConnection& c) { db::update(c, row, QStringLiteral("id = ?"), {id}); });
    co_await query;
}

QCoro::Task<> SnippetsRepo::remove(qint64 id) {
    auto query = m_db.run(
        [id](db::SqliteConnection& c) { db::remove(c, Snippet::table, QStringLiteral("id = ?"), {id}); });
    co_await query;
}

} // namespace otterterm
