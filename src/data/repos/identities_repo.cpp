#include "data/repos/identities_repo.h"

#include <QCoroFuture>

namespace otterterm {

namespace {

const QString labelOrder = QStringLiteral("label ASC");

} // namespace

void IdentitiesRepo::watchAll(QObject* context, std::function<void(const QList<Identity>&)> onResult,
                              std::function<void(const QString&)> onError) {
    m_db.watchAll<Identity>(labelOrder, context, std::move(onResult), std::move(onError));
}

QCoro::Task<QList<Identity>> IdentitiesRepo::getAll() {
    auto query = m_db.run([](db::SqliteConnection& c) { return db::select<Identity>(c); });
    co_return co_await query;
}

QCoro::Task<Identity> IdentitiesRepo::getById(qint64 id) {
    auto query = m_db.run(
        [id](db::SqliteConnection& c) { return db::selectOne<Identity>(c, QStringLiteral("id = ?"), {id}); });
    co_return co_await query;
}

QCoro::Task<qint64> IdentitiesRepo::add(IdentitiesCompanion row, QString secret,
                                        std::optional<QString> passphrase) {
    auto insert = m_db.run([row](db::SqliteConnection& c) { return db::insert(c, row); });
    const qint64 id = co_await insert;
    std::exception_ptr failure;
    bool secretWritten = false;
    try {
        co_await m_secrets.write(SecretKeys::identitySecret(id), secret);
        secretWritten = true;
        if (passphrase && !passphrase->isEmpty())
            co_await m_secrets.write(SecretKeys::identityPassphrase(id), *passphrase);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto undo = m_db.run([id](db::SqliteConnection& c) {
            db::remove(c, Identity::table, QStringLiteral("id = ?"), {id});
        });
        co_await undo;
        // A key whose passphrase could not be stored is of no use on its own; if even this delete
        // fails, the item is never read (ids are not reused) and the first error is the one to show.
        if (secretWritten) {
            try {
                co_await m_secrets.remove(SecretKeys::identitySecret(id));
            } catch (const std::exception&) {
            }
        }
        std::rethrow_exception(failure);
    }
    co_return id;
}

QCoro::Task<std::optional<QString>> IdentitiesRepo::readSecret(qint64 id) {
    co_return co_await m_secrets.read(SecretKeys::identitySecret(id));
}

QCoro::Task<std::optional<QString>> IdentitiesRepo::readPassphrase(qint64 id) {
    co_return co_await m_secrets.read(SecretKeys::identityPassphrase(id));
}

QCoro::Task<> IdentitiesRepo::remove(qint64 id) {
    auto deleteRow = m_db.run([id](db::SqliteConnection& c) {
        c.transaction([&] {
            c.exec(QStringLiteral("UPDATE servers SET identity_id = NULL WHERE identity_id = ?"), {id});
            db::remove(c, Identity::table, QStringLiteral("id = ?"), {id});
        });
    });
    co_await deleteRow;
    co_await m_secrets.remove(SecretKeys::identitySecret(id));
    co_await m_secrets.remove(SecretKeys::identityPassphrase(id));
}

} // namespace otterterm
