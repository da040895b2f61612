#pragma once

#include <QString>

// Where the app keeps its files: the per-user data directory (database, known hosts, crash
// reports) and the temporary directory. Tests move them with XDG_DATA_HOME.
namespace otterterm::AppPaths {

QString dataDirectory(); // created on first use, and kept private (0700)
QString databaseFile();
QString crashReportDirectory();
QString tempDirectory();

} // namespace otterterm::AppPaths
