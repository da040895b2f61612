// KnownHosts::load on any file content, through a real file: it must not crash, must keep exactly
// the members the file codec reads, and whatever it loaded must come back the same after the store
// rewrites the file and loads it again.
#include "core/known_hosts.h"
#include "core/known_hosts_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace otterterm;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

bool sameEntries(const QList<KnownHostEntry>& a, const QList<KnownHostEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].host != b[i].host || a[i].port != b[i].port || a[i].fingerprint != b[i].fingerprint ||
            a[i].keyType != b[i].keyType || a[i].acceptedAt.has_value() != b[i].acceptedAt.has_value())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    QFile file(dir.path() + "/known_hosts.json");
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    file.close();

    auto store = KnownHosts::load(dir.path());
    const QList<KnownHostEntry> loaded = store->entries();
    const auto members = known_hosts_file::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    check(loaded.size() == qsizetype(members.size()));

    // Removing a host no file can name (a lone surrogate never comes out of UTF-8) rewrites the
    // file from the store; the task runs to its end at once, as nothing in it waits.
    auto rewrite = store->remove(QString(QChar(0xD800)), 22);
    Q_UNUSED(rewrite);
    check(sameEntries(KnownHosts::load(dir.path())->entries(), loaded));
    return 0;
}
