#pragma once

#include "data/db/app_database.h"

#include <QCoroTask>

namespace otterterm {

class SnippetsRepo {
public:
    explicit SnippetsRepo(AppDatabase& database)
        : m_db(database) {}

    void watchAll(QObject* context, std::function<void(const QList<Snippet>&)> onResult,
                  std::function<void(const QString&)> onError = {});
    QCoro::Task<QList<Snippet>> getAll();
    QCoro::Task<qint64> add(SnippetsCompanion row);
    QCoro::Task<> update(qint64 id, SnippetsCompanion row);
    QCoro::Task<> remove(qint64 id);

private:
    AppDatabase& m_db;
};

} // namespace otterterm
