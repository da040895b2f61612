#include "data/db/sqlite.h"

#include "core/error.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace otterterm::db {

namespace {

struct StatementGuard {
    sqlite3_stmt* stmt;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

// The database holds the user's hosts and settings: the owner's alone whatever the umask, and an
// older file is tightened too. SQLite gives its journal, WAL and shared-memory files the mode of
// the database file; ones left behind by an earlier run are tightened here.
void makePrivate(const QByteArray& path) {
    if (path.isEmpty() || path.startsWith(':'))
        return;
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // sqlite3_open_v2 reports why
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        ::chmod((path + suffix).constData(), 0600);
}

} // namespace

SqliteConnection::SqliteConnection(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    makePrivate(utf8);
    const int rc =
        sqlite3_open_v2(utf8.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString message =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Error(message.toStdString());
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_update_hook(m_db, &SqliteConnection::onUpdate, this);
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(m_db);
}

void SqliteConnection::onUpdate(void* self, int, const char*, const char* table, long long) {
    auto* connection = static_cast<SqliteConnection*>(self);
    const QString name = QString::fromUtf8(table);
    if (connection->m_depth > 0)
        connection->m_pendingTables.insert(name);
    else
        connection->m_committedTables.insert(name);
}

void SqliteConnection::fail(const QString& what) const {
    throw Error(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))).toStdString());
}

sqlite3_stmt* SqliteConnection::prepare(const QString& sql, const QVariantList& args) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        fail(QStringLiteral("SQL error"));
    for (int i = 0; i < args.size(); ++i) {
        const QVariant& value = args[i];
        int rc;
        if (value.isNull()) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            switch (value.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(stmt, i + 1, value.toLongLong());
                break;
            default: {
                const QByteArray bytes = value.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            }
            }
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            fail(QStringLiteral("SQL error"));
        }
    }
    return stmt;
}

void SqliteConnection::exec(const QString& sql, const QVariantList& args) {
    StatementGuard guard{prepare(sql, args)};
    int rc;
    while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("SQL error"));
}

QList<Row> SqliteConnection::query(const QString& sql, const QVariantList& args) {
    StatementGuard guard{prepare(sql, args)};
    QList<Row> rows;
    const int columns = sqlite3_column_count(guard.stmt);
    int rc;
    while ((rc = sqlite3_step(guard.stmt)) == SQLITE_ROW) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(guard.stmt, c)) {
            case SQLITE_NULL:
                row.append(QVariant());
                break;
            case SQLITE_INTEGER:
                row.append(QVariant(qint64(sqlite3_column_int64(guard.stmt, c))));
                break;
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(guard.stmt, c)));
                break;
            default:
                row.append(QVariant(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(guard.stmt, c)),
                                      sqlite3_column_bytes(guard.stmt, c))));
            }
        }
        rows.append(std::move(row));
    }
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("SQL error"));
    return rows;
}

qint64 SqliteConnection::lastInsertId() const {
    return sqlite3_last_insert_rowid(m_db);
}

void SqliteConnection::transaction(const std::function<void()>& fn) {
    if (m_depth > 0) {
        ++m_depth;
        try {
            fn();
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
        return;
    }
    exec(QStringLiteral("BEGIN"));
    m_depth = 1;
    try {
        fn();
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        m_depth = 0;
        m_pendingTables.clear();
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    m_depth = 0;
    m_committedTables.unite(m_pendingTables);
    m_pendingTables.clear();
}

QSet<QString> SqliteConnection::takeCommittedTables() {
    return std::exchange(m_committedTables, {});
}

int SqliteConnection::userVersion() {
    return int(query(QStringLiteral("PRAGMA user_version")).value(0).value(0).toLongLong());
}

void SqliteConnection::setUserVersion(int version) {
    exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

} // namespace otterterm::db
