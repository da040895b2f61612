#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace otterterm {

struct KnownHostEntry {
    QString host;
    int port = 22;
    QString fingerprint;
    std::optional<QString> keyType;
    std::optional<QDateTime> acceptedAt;

    bool operator==(const KnownHostEntry&) const = default;
};

enum class HostKeyStatus { known, unknown, mismatch };

// The SSH host keys the user accepted, one per host and port, kept in "known_hosts.json".
class KnownHosts {
public:
    // A damaged file loads what could be read before the damage and stays untouched until the next change.
    static std::unique_ptr<KnownHosts> load(const QString& directory);

    QString filePath() const { return m_path; }
    // Sorted by "host:port" in plain code-unit order.
    QList<KnownHostEntry> entries() const;
    HostKeyStatus check(const QString& host, int port, const QString& fingerprint) const;

    // Each change is made in memory first, then the whole file is rewritten; a write failure
    // throws otterterm::Error and the in-memory change stays.
    QCoro::Task<> accept(QString host, int port, QString fingerprint, std::optional<QString> keyType);
    QCoro::Task<> remove(QString host, int port);
    QCoro::Task<> clear();

    static QString keyFor(const QString& host, int port);

private:
    explicit KnownHosts(QString path)
        : m_path(std::move(path)) {}
    void save() const;

    QString m_path;
    QList<std::pair<QString, KnownHostEntry>> m_entries; // in insertion order
};

} // namespace otterterm
