#include "data/db/records.h"

#include "core/error.h"

#include <QHash>

namespace otterterm {

namespace {

QString text(const QString& value) {
    return value;
}
QString text(qint64 value) {
    return QString::number(value);
}
QString text(int value) {
    return QString::number(value);
}
QString text(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(const QDateTime& value) {
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}
template <class T> QString text(const std::optional<T>& value) {
    return value ? text(*value) : QStringLiteral("null");
}

// Builds the "Name(field: value, ...)" text form shared by records and partial rows.
class TextForm {
public:
    explicit TextForm(const char* name)
        : m_text(QString::fromLatin1(name) + u'(') {}
    template <class T> TextForm& field(const char* name, const T& value) { return add(name, text(value)); }
    template <class T> TextForm& partial(const char* name, const Field<T>& value) {
        return add(name, value ? text(*value) : QStringLiteral("absent"));
    }
    QString done() const { return m_text + u')'; }

private:
    TextForm& add(const char* name, const QString& valueText) {
        if (!m_first)
            m_text += QStringLiteral(", ");
        m_first = false;
        m_text += QString::fromLatin1(name) + QStringLiteral(": ") + valueText;
        return *this;
    }

    QString m_text;
    bool m_first = true;
};

// Column values as SQLite stores them: times in seconds since the epoch, a none as NULL.
template <class T> QVariant toVariant(const T& value) {
    return QVariant::fromValue(value);
}
QVariant toVariant(const QDateTime& value) {
    return QVariant(value.toSecsSinceEpoch());
}
template <class T> QVariant toVariant(const std::optional<T>& value) {
    return value ? toVariant(*value) : QVariant();
}

// Collects the present columns of a partial row.
class Columns {
public:
    template <class T> Columns& add(const char* column, const Field<T>& value) {
        if (value)
            m_columns.append({QString::fromLatin1(column), toVariant(*value)});
        return *this;
    }
    QList<ColumnValue> done() { return std::move(m_columns); }

private:
    QList<ColumnValue> m_columns;
};

std::optional<qint64> optionalInt(const QVariant& value) {
    return value.isNull() ? std::nullopt : std::optional<qint64>(value.toLongLong());
}
std::optional<QString> optionalText(const QVariant& value) {
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}
QDateTime time(const QVariant& value) {
    return QDateTime::fromSecsSinceEpoch(value.toLongLong());
}
std::optional<QDateTime> optionalTime(const QVariant& value) {
    return value.isNull() ? std::nullopt : std::optional<QDateTime>(time(value));
}

size_t hashOf(const QDateTime& value, size_t seed) {
    return ::qHash(value.toMSecsSinceEpoch(), seed);
}
template <class T> size_t hashOf(const std::optional<T>& value, size_t seed) {
    return value ? qHashMulti(seed, true, *value) : ::qHash(false, seed);
}
size_t hashOf(const std::optional<QDateTime>& value, size_t seed) {
    return value ? hashOf(*value, seed) : ::qHash(false, seed);
}

} // namespace

const char* const Server::columns = "id, label, host, port, username, identity_id, jump_server_id, group_id, "
                                    "sort_index, use_mosh, last_used_at, created_at";
const char* const Identity::columns = "id, label, kind, key_type, public_key, created_at";
const char* const HostGroup::columns = "id, name, sort_index, collapsed, created_at";
const char* const Snippet::columns = "id, label, command, created_at";

Server Server::fromRow(const db::Row& row) {
    return Server{row[0].toLongLong(),      row[1].toString(),     row[2].toString(),
                  int(row[3].toLongLong()), row[4].toString(),     optionalInt(row[5]),
                  optionalInt(row[6]),      optionalInt(row[7]),   int(row[8].toLongLong()),
                  row[9].toLongLong() != 0, optionalTime(row[10]), time(row[11])};
}

Identity Identity::fromRow(const db::Row& row) {
    return Identity{row[0].toLongLong(),  row[1].toString(),    row[2].toString(),
                    optionalText(row[3]), optionalText(row[4]), time(row[5])};
}

HostGroup HostGroup::fromRow(const db::Row& row) {
    return HostGroup{row[0].toLongLong(), row[1].toString(), int(row[2].toLongLong()),
                     row[3].toLongLong() != 0, time(row[4])};
}

Snippet Snippet::fromRow(const db::Row& row) {
    return Snippet{row[0].toLongLong(), row[1].toString(), row[2].toString(), time(row[3])};
}

QString Server::toString() const {
    return TextForm("Server")
        .field("id", id)
        .field("label", label)
        .field("host", host)
        .field("port", port)
        .field("username", username)
        .field("identityId", identityId)
        .field("jumpServerId", jumpServerId)
        .field("groupId", groupId)
        .field("sortIndex", sortIndex)
        .field("useMosh", useMosh)
        .field("lastUsedAt", lastUsedAt)
        .field("createdAt", createdAt)
        .done();
}

QString Identity::toString() const {
    return TextForm("Identity")
        .field("id", id)
        .field("label", label)
        .field("kind", kind)
        .field("keyType", keyType)
        .field("publicKey", publicKey)
        .field("createdAt", createdAt)
        .done();
}

QString HostGroup::toString() const {
    return TextForm("HostGroup")
        .field("id", id)
        .field("name", name)
        .field("sortIndex", sortIndex)
        .field("collapsed", collapsed)
        .field("createdAt", createdAt)
        .done();
}

QString Snippet::toString() const {
    return TextForm("Snippet")
        .field("id", id)
        .field("label", label)
        .field("command", command)
        .field("createdAt", createdAt)
        .done();
}

QString Setting::toString() const {
    return TextForm("Setting").field("key", key).field("value", value).done();
}

size_t qHash(const Server& r, size_t seed) {
    seed = qHashMulti(seed, r.id, r.label, r.host, r.port, r.username, r.sortIndex, r.useMosh);
    seed = hashOf(r.identityId, seed);
    seed = hashOf(r.jumpServerId, seed);
    seed = hashOf(r.groupId, seed);
    seed = hashOf(r.lastUsedAt, seed);
    return hashOf(r.createdAt, seed);
}

size_t qHash(const Identity& r, size_t seed) {
    seed = qHashMulti(seed, r.id, r.label, r.kind);
    seed = hashOf(r.keyType, seed);
    seed = hashOf(r.publicKey, seed);
    return hashOf(r.createdAt, seed);
}

size_t qHash(const HostGroup& r, size_t seed) {
    return hashOf(r.createdAt, qHashMulti(seed, r.id, r.name, r.sortIndex, r.collapsed));
}

size_t qHash(const Snippet& r, size_t seed) {
    return hashOf(r.createdAt, qHashMulti(seed, r.id, r.label, r.command));
}

size_t qHash(const Setting& r, size_t seed) {
    return qHashMulti(seed, r.key, r.value);
}

QList<ColumnValue> ServersCompanion::presentColumns() const {
    return Columns()
        .add("id", id)
        .add("label", label)
        .add("host", host)
        .add("port", port)
        .add("username", username)
        .add("identity_id", identityId)
        .add("jump_server_id", jumpServerId)
        .add("group_id", groupId)
        .add("sort_index", sortIndex)
        .add("use_mosh", useMosh)
        .add("last_used_at", lastUsedAt)
        .done();
}

QString ServersCompanion::toString() const {
    return TextForm("ServersCompanion")
        .partial("id", id)
        .partial("label", label)
        .partial("host", host)
        .partial("port", port)
        .partial("username", username)
        .partial("identityId", identityId)
        .partial("jumpServerId", jumpServerId)
        .partial("groupId", groupId)
        .partial("sortIndex", sortIndex)
        .partial("useMosh", useMosh)
        .partial("lastUsedAt", lastUsedAt)
        .done();
}

QList<ColumnValue> IdentitiesCompanion::presentColumns() const {
    return Columns()
        .add("id", id)
        .add("label", label)
        .add("kind", kind)
        .add("key_type", keyType)
        .add("public_key", publicKey)
        .done();
}

QString IdentitiesCompanion::toString() const {
    return TextForm("IdentitiesCompanion")
        .partial("id", id)
        .partial("label", label)
        .partial("kind", kind)
        .partial("keyType", keyType)
        .partial("publicKey", publicKey)
        .done();
}

QList<ColumnValue> HostGroupsCompanion::presentColumns() const {
    return Columns()
        .add("id", id)
        .add("name", name)
        .add("sort_index", sortIndex)
        .add("collapsed", collapsed)
        .done();
}

QString HostGroupsCompanion::toString() const {
    return TextForm("HostGroupsCompanion")
        .partial("id", id)
        .partial("name", name)
        .partial("sortIndex", sortIndex)
        .partial("collapsed", collapsed)
        .done();
}

QList<ColumnValue> SnippetsCompanion::presentColumns() const {
    return Columns().add("id", id).add("label", label).add("command", command).done();
}

QString SnippetsCompanion::toString() const {
    return TextForm("SnippetsCompanion")
        .partial("id", id)
        .partial("label", label)
        .partial("command", command)
        .done();
}

QList<ColumnValue> SettingsCompanion::presentColumns() const {
    return Columns().add("key", key).add("value", value).done();
}

QString SettingsCompanion::toString() const {
    return TextForm("SettingsCompanion").partial("key", key).partial("value", value).done();
}

void validateInsert(const char* table, const QList<ColumnValue>& columns) {
    static const QHash<QString, QStringList> required = {
        {QStringLiteral("servers"),
         {QStringLiteral("label"), QStringLiteral("host"), QStringLiteral("username")}},
        {QStringLiteral("identities"), {QStringLiteral("label"), QStringLiteral("kind")}},
        {QStringLiteral("host_groups"), {QStringLiteral("name")}},
        {QStringLiteral("snippets"), {QStringLiteral("label"), QStringLiteral("command")}},
        {QStringLiteral("settings"), {QStringLiteral("key"), QStringLiteral("value")}},
    };
    for (const QString& column : required.value(QString::fromLatin1(table))) {
        const bool present = std::any_of(columns.begin(), columns.end(),
                                         [&](const ColumnValue& c) { return c.column == column; });
        if (!present)
            throw ValidationError(QStringLiteral("%1.%2: This value is required, but it is absent")
                                      .arg(table, column)
                                      .toStdString());
    }
}

} // namespace otterterm
