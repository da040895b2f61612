#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace otterterm::AppPaths {

QString dataDirectory() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(path);
    // The folder holds the database and the accepted host keys: the owner's alone, also when an
    // earlier version or a loose umask made it readable to others.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QString databaseFile() {
    return dataDirectory() + QStringLiteral("/otterterm.sqlite");
}

QString crashReportDirectory() {
    return dataDirectory() + QStringLiteral("/crash-reports");
}

QString tempDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

} // namespace otterterm::AppPaths
