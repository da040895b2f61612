#pragma once

#include "data/db/db_worker.h"
#include "data/db/statements.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <memory>

namespace otterterm {

// The app's database: one connection owned by a worker thread. Callers hand it jobs that run
// against the connection in issue order and get a future of the job's result; live queries
// re-deliver their result after every committed write to a table they read.
class AppDatabase : public QObject {
    Q_OBJECT
public:
    // tempDirectory: where SQLite puts its temporary files (set once per process).
    explicit AppDatabase(QString path, QString tempDirectory = {}, QObject* parent = nullptr);
    ~AppDatabase() override;

    const QString& path() const { return m_path; }

    template <class F> auto run(F fn) -> QFuture<std::invoke_result_t<F&, db::SqliteConnection&>>;

    // Runs query now and again after each committed write to one of tables, delivering each result
    // to onResult (or a failure's text to onError) on the calling thread until context is destroyed.
    template <class T>
    void watch(QStringList tables, std::function<QList<T>(db::SqliteConnection&)> query, QObject* context,
               std::function<void(const QList<T>&)> onResult,
               std::function<void(const QString&)> onError = {});

    // watch() over every row of Record's table, in the given order.
    template <class Record>
    void watchAll(const QString& orderBy, QObject* context,
                  std::function<void(const QList<Record>&)> onResult,
                  std::function<void(const QString&)> onError = {});

signals:
    void tablesChanged(const QSet<QString>& tables);

private:
    QString m_path;
    QThread m_thread;
    db::DbWorker* m_worker;
};

template <class F> auto AppDatabase::run(F fn) -> QFuture<std::invoke_result_t<F&, db::SqliteConnection&>> {
    using R = std::invoke_result_t<F&, db::SqliteConnection&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    m_worker->post([promise, fn = std::move(fn)](db::DbWorker& worker) mutable {
        try {
            if constexpr (std::is_void_v<R>)
                fn(worker.connection());
            else
                promise->addResult(fn(worker.connection()));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

namespace db {

// One subscription of AppDatabase::watch; lives as a child of its context object.
template <class T> class LiveQuery : public QObject {
public:
    LiveQuery(AppDatabase* database, QStringList tables, std::function<QList<T>(SqliteConnection&)> query,
              QObject* context, std::function<void(const QList<T>&)> onResult,
              std::function<void(const QString&)> onError)
        : QObject(context)
        , m_database(database)
        , m_tables(std::move(tables))
        , m_query(std::move(query))
        , m_onResult(std::move(onResult))
        , m_onError(std::move(onError)) {
        connect(database, &AppDatabase::tablesChanged, this, [this](const QSet<QString>& changed) {
            for (const QString& table : m_tables) {
                if (changed.contains(table)) {
                    refresh();
                    return;
                }
            }
        });
        refresh();
    }

private:
    // A watcher owned by this object delivers the result, so nothing arrives once it is gone
    // (a continuation with a context object would check that context from the worker thread).
    void refresh() {
        auto* watcher = new QFutureWatcher<QList<T>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            try {
                m_onResult(watcher->result());
            } catch (const std::exception& error) {
                qWarning("live query failed: %s", error.what());
                if (m_onError)
                    m_onError(QString::fromUtf8(error.what()));
            }
        });
        watcher->setFuture(m_database->run(m_query));
    }

    QPointer<AppDatabase> m_database;
    QStringList m_tables;
    std::function<QList<T>(SqliteConnection&)> m_query;
    std::function<void(const QList<T>&)> m_onResult;
    std::function<void(const QString&)> m_onError;
};

} // namespace db

template <class T>
void AppDatabase::watch(QStringList tables, std::function<QList<T>(db::SqliteConnection&)> query,
                        QObject* context, std::function<void(const QList<T>&)> onResult,
                        std::function<void(const QString&)> onError) {
    new db::LiveQuery<T>(this, std::move(tables), std::move(query), context, std::move(onResult),
                         std::move(onError));
}

template <class Record>
void AppDatabase::watchAll(const QString& orderBy, QObject* context,
                           std::function<void(const QList<Record>&)> onResult,
                           std::function<void(const QString&)> onError) {
    watch<Record>(
        {QString::fromLatin1(Record::table)},
        [orderBy](db::SqliteConnection& c) { return db::select<Record>(c, {}, {}, orderBy); }, context,
        std::move(onResult), std::move(onError));
}

} // namespace otterterm
