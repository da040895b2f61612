#pragma once

#include "core/error.h"
#include "data/db/records.h"
#include "data/db/sqlite.h"

// The statement forms the repositories use. They run on the database worker, inside the job that
// AppDatabase::run hands the connection to.
namespace otterterm::db {

template <class Record>
QList<Record> select(SqliteConnection& c, const QString& where = {}, const QVariantList& args = {},
                     const QString& orderBy = {}) {
    QString sql =
        QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(Record::columns), QLatin1String(Record::table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    QList<Record> records;
    for (const Row& row : c.query(sql, args))
        records.append(Record::fromRow(row));
    return records;
}

// Exactly one row must match.
template <class Record>
Record selectOne(SqliteConnection& c, const QString& where, const QVariantList& args) {
    const QList<Record> records = select<Record>(c, where, args);
    if (records.size() != 1)
        throw Error(
            records.isEmpty()
                ? QStringLiteral("No matching row in %1").arg(Record::table).toStdString()
                : QStringLiteral("More than one matching row in %1").arg(Record::table).toStdString());
    return records.first();
}

template <class Companion>
qint64 insert(SqliteConnection& c, const Companion& row, const QString& conflictClause = {}) {
    const QList<ColumnValue> columns = row.presentColumns();
    validateInsert(Companion::table, columns);
    QStringList names, marks;
    QVariantList values;
    for (const ColumnValue& column : columns) {
        names << u'"' + column.column + u'"';
        marks << QStringLiteral("?");
        values << column.value;
    }
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
               .arg(QLatin1String(Companion::table), names.join(QStringLiteral(", ")),
                    marks.join(QStringLiteral(", ")), conflictClause),
           values);
    return c.lastInsertId();
}

// Insert, or on a primary-key conflict replace the present columns of the existing row.
template <class Companion>
void insertOrUpdate(SqliteConnection& c, const Companion& row, const QString& primaryKey) {
    QStringList assignments;
    for (const ColumnValue& column : row.presentColumns()) {
        if (column.column != primaryKey)
            assignments << QStringLiteral("\"%1\" = excluded.\"%1\"").arg(column.column);
    }
    insert(c, row,
           QStringLiteral(" ON CONFLICT (\"%1\") DO UPDATE SET %2")
               .arg(primaryKey, assignments.join(QStringLiteral(", "))));
}

template <class Companion>
void update(SqliteConnection& c, const Companion& row, const QString& where, const QVariantList& args) {
    QStringList assignments;
    QVariantList values;
    for (const ColumnValue& column : row.presentColumns()) {
        assignments << QStringLiteral("\"%1\" = ?").arg(column.column);
        values << column.value;
    }
    if (assignments.isEmpty())
        return;
    c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
               .arg(QLatin1String(Companion::table), assignments.join(QStringLiteral(", ")), where),
           values + args);
}

// One past the largest sort_index of the matching rows (every row without a condition); 0 when none
// match.
inline int nextSortIndex(SqliteConnection& c, const char* table, const QString& where = {},
                         const QVariantList& args = {}) {
    QString sql = QStringLiteral("SELECT MAX(sort_index) FROM %1").arg(QLatin1String(table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    const QVariant largest = c.query(sql, args).value(0).value(0);
    return largest.isNull() ? 0 : int(largest.toLongLong()) + 1;
}

inline void remove(SqliteConnection& c, const char* table, const QString& where, const QVariantList& args) {
    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(QLatin1String(table), where), args);
}

} // namespace otterterm::db
