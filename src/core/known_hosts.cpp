#include "core/known_hosts.h"

#include "core/error.h"
#include "core/known_hosts_file.h"
#include "core/private_file.h"

#include <QFile>
#include <algorithm>

namespace otterterm {

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

std::optional<QDateTime> parseTime(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    QString value = QString::fromStdString(*text);
    if (value.size() > 10 && value[10] == u' ')
        value[10] = u'T';
    const QDateTime time = QDateTime::fromString(value, Qt::ISODateWithMs);
    return time.isValid() ? std::optional<QDateTime>(time.toLocalTime()) : std::nullopt;
}

QString timeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

QString KnownHosts::keyFor(const QString& host, int port) {
    return host + u':' + QString::number(port);
}

std::unique_ptr<KnownHosts> KnownHosts::load(const QString& directory) {
    std::unique_ptr<KnownHosts> store(new KnownHosts(directory + QStringLiteral("/known_hosts.json")));
    QFile file(store->m_path);
    if (!file.open(QIODevice::ReadOnly))
        return store;
    file.setPermissions(kOwnerOnly); // written by an older version, or with a loose umask
    const QByteArray text = file.readAll();
    for (const known_hosts_file::Member& member : known_hosts_file::parse(text.toStdString())) {
        KnownHostEntry entry{QString::fromStdString(member.host), member.port,
                             QString::fromStdString(member.fingerprint), std::nullopt,
                             parseTime(member.addedAt)};
        if (member.keyType)
            entry.keyType = QString::fromStdString(*member.keyType);
        store->m_entries.append({QString::fromStdString(member.key), entry});
    }
    return store;
}

QList<KnownHostEntry> KnownHosts::entries() const {
    QList<KnownHostEntry> sorted;
    for (const auto& [key, entry] : m_entries)
        sorted.append(entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const KnownHostEntry& a, const KnownHostEntry& b) {
        return keyFor(a.host, a.port) < keyFor(b.host, b.port);
    });
    return sorted;
}

HostKeyStatus KnownHosts::check(const QString& host, int port, const QString& fingerprint) const {
    const QString key = keyFor(host, port);
    for (const auto& [entryKey, entry] : m_entries) {
        if (entryKey == key)
            return entry.fingerprint == fingerprint ? HostKeyStatus::known : HostKeyStatus::mismatch;
    }
    return HostKeyStatus::unknown;
}

QCoro::Task<> KnownHosts::accept(QString host, int port, QString fingerprint,
                                 std::optional<QString> keyType) {
    const QString key = keyFor(host, port);
    KnownHostEntry entry{host, port, fingerprint, keyType, QDateTime::currentDateTime()};
    auto existing =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& item) { return item.first == key; });
    if (existing != m_entries.end())
        existing->second = entry;
    else
        m_entries.append({key, entry});
    save();
    co_return;
}

QCoro::Task<> KnownHosts::remove(QString host, int port) {
    const QString key = keyFor(host, port);
    m_entries.removeIf([&](const auto& item) { return item.first == key; });
    save();
    co_return;
}

QCoro::Task<> KnownHosts::clear() {
    m_entries.clear();
    save();
    co_return;
}

void KnownHosts::save() const {
    std::vector<known_hosts_file::Member> members;
    for (const auto& [key, entry] : m_entries) {
        known_hosts_file::Member member;
        member.key = key.toStdString();
        member.fingerprint = entry.fingerprint.toStdString();
        if (entry.keyType)
            member.keyType = entry.keyType->toStdString();
        if (entry.acceptedAt)
            member.addedAt = timeText(*entry.acceptedAt).toStdString();
        members.push_back(std::move(member));
    }
    const std::string text = known_hosts_file::serialize(members);
    writePrivateFile(m_path, QByteArrayView(text.data(), qsizetype(text.size())));
}

} // namespace otterterm
