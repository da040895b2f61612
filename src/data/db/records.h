#pragma once

#include "data/db/sqlite.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <optional>

namespace otterterm {

// A column of a partial row: absent (std::nullopt) or present with a value. For nullable columns
// the value is itself optional, so a present none clears the column.
template <class T> using Field = std::optional<T>;

struct ColumnValue {
    QString column;
    QVariant value;
};

struct Server {
    qint64 id = 0;
    QString label;
    QString host;
    int port = 22;
    QString username;
    std::optional<qint64> identityId;
    std::optional<qint64> jumpServerId;
    std::optional<qint64> groupId;
    int sortIndex = 0;
    bool useMosh = false;
    std::optional<QDateTime> lastUsedAt;
    QDateTime createdAt;

    bool operator==(const Server&) const = default;
    QString toString() const;
    static constexpr const char* table = "servers";
    static const char* const columns;
    static Server fromRow(const db::Row& row);
};

struct Identity {
    qint64 id = 0;
    QString label;
    QString kind;
    std::optional<QString> keyType;
    std::optional<QString> publicKey;
    QDateTime createdAt;

    bool operator==(const Identity&) const = default;
    QString toString() const;
    static constexpr const char* table = "identities";
    static const char* const columns;
    static Identity fromRow(const db::Row& row);
};

struct HostGroup {
    qint64 id = 0;
    QString name;
    int sortIndex = 0;
    bool collapsed = false;
    QDateTime createdAt;

    bool operator==(const HostGroup&) const = default;
    QString toString() const;
    static constexpr const char* table = "host_groups";
    static const char* const columns;
    static HostGroup fromRow(const db::Row& row);
};

struct Snippet {
    qint64 id = 0;
    QString label;
    QString command;
    QDateTime createdAt;

    bool operator==(const Snippet&) const = default;
    QString toString() const;
    static constexpr const char* table = "snippets";
    static const char* const columns;
    static Snippet fromRow(const db::Row& row);
};

struct Setting {
    QString key;
    QString value;

    bool operator==(const Setting&) const = default;
    QString toString() const;
};

size_t qHash(const Server& record, size_t seed = 0);
size_t qHash(const Identity& record, size_t seed = 0);
size_t qHash(const HostGroup& record, size_t seed = 0);
size_t qHash(const Snippet& record, size_t seed = 0);
size_t qHash(const Setting& record, size_t seed = 0);

struct ServersCompanion {
    Field<qint64> id;
    Field<QString> label;
    Field<QString> host;
    Field<int> port;
    Field<QString> username;
    Field<std::optional<qint64>> identityId;
    Field<std::optional<qint64>> jumpServerId;
    Field<std::optional<qint64>> groupId;
    Field<int> sortIndex;
    Field<bool> useMosh;
    Field<std::optional<QDateTime>> lastUsedAt;

    static constexpr const char* table = "servers";
    QList<ColumnValue> presentColumns() const;
    QString toString() const;
};

struct IdentitiesCompanion {
    Field<qint64> id;
    Field<QString> label;
    Field<QString> kind;
    Field<std::optional<QString>> keyType;
    Field<std::optional<QString>> publicKey;

    static constexpr const char* table = "identities";
    QList<ColumnValue> presentColumns() const;
    QString toString() const;
};

struct HostGroupsCompanion {
    Field<qint64> id;
    Field<QString> name;
    Field<int> sortIndex;
    Field<bool> collapsed;

    static constexpr const char* table = "host_groups";
    QList<ColumnValue> presentColumns() const;
    QString toString() const;
};

struct SnippetsCompanion {
    Field<qint64> id;
    Field<QString> label;
    Field<QString> command;

    static constexpr const char* table = "snippets";
    QList<ColumnValue> presentColumns() const;
    QString toString() const;
};

struct SettingsCompanion {
    Field<QString> key;
    Field<QString> value;

    static constexpr const char* table = "settings";
    QList<ColumnValue> presentColumns() const;
    QString toString() const;
};

// The record with this id in a list, or null.
template <class Record> const Record* findById(const QList<Record>& records, qint64 id) {
    const auto found = std::find_if(records.cbegin(), records.cend(),
                                    [id](const Record& record) { return record.id == id; });
    return found == records.cend() ? nullptr : &*found;
}

// Throws ValidationError naming the first required column that the partial row lacks.
void validateInsert(const char* table, const QList<ColumnValue>& columns);

} // namespace otterterm
