#pragma once

#include "core/secret_store.h"
#include "data/db/app_database.h"

#include <QCoroTask>

namespace otterterm {

// Identity rows paired with their secrets in the secure store.
class IdentitiesRepo {
public:
    IdentitiesRepo(AppDatabase& database, SecretStore& secrets)
        : m_db(database)
        , m_secrets(secrets) {}

    void watchAll(QObject* context, std::function<void(const QList<Identity>&)> onResult,
                  std::function<void(const QString&)> onError = {});
    QCoro::Task<QList<Identity>> getAll();
    QCoro::Task<Identity> getById(qint64 id);
    // Inserts the row and stores its secret (and a non-empty passphrase); if the store fails, the
    // row and a secret already written are deleted again and the error reaches the caller.
    QCoro::Task<qint64> add(IdentitiesCompanion row, QString secret, std::optional<QString> passphrase = {});
    QCoro::Task<std::optional<QString>> readSecret(qint64 id);
    QCoro::Task<std::optional<QString>> readPassphrase(qint64 id);
    // Clears the identity from its hosts and deletes the row in one transaction, then both secrets.
    QCoro::Task<> remove(qint64 id);

private:
    AppDatabase& m_db;
    SecretStore& m_secrets;
};

} // namespace otterterm
