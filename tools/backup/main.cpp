// ot-backup: export or import an encrypted backup of an app data folder. The passphrase comes from
// an environment variable named on the command line; secrets go through the app's secure store.
#include "core/run_blocking.h"
#include "data/backup_service.h"
#include "platform/platform_secret_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace otterterm;

namespace {

struct Options {
    QString dataDir;
    QString command;
    QString file;
    QString passphraseEnv;
};

[[noreturn]] void usage() {
    std::cerr << "usage: ot-backup --data-dir DIR (export FILE | import FILE) --passphrase-env NAME\n";
    std::exit(2);
}

[[noreturn]] void fail(const QString& message) {
    std::cerr << message.toStdString() << "\n";
    std::exit(1);
}

Options parse(const QStringList& args) {
    Options options;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (i + 1 >= args.size())
            usage();
        const QString& value = args[++i];
        if (arg == "--data-dir")
            options.dataDir = value;
        else if (arg == "--passphrase-env")
            options.passphraseEnv = value;
        else if ((arg == "export" || arg == "import") && options.command.isEmpty()) {
            options.command = arg;
            options.file = value;
        } else
            usage();
    }
    if (options.dataDir.isEmpty() || options.command.isEmpty() || options.passphraseEnv.isEmpty())
        usage();
    return options;
}

QString passphraseFrom(const QString& variable) {
    const char* value = std::getenv(variable.toLocal8Bit().constData());
    if (!value)
        fail("Environment variable " + variable + " is not set");
    const QString passphrase = QString::fromUtf8(value);
    if (const auto problem = BackupService::passphraseProblem(passphrase))
        fail(*problem);
    return passphrase;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OtterTerm"));
    const Options options = parse(app.arguments());
    const QString passphrase = passphraseFrom(options.passphraseEnv);

    const QString databaseFile = QDir(options.dataDir).filePath(QStringLiteral("otterterm.sqlite"));
    if (options.command == "export" && !QFile::exists(databaseFile))
        fail("No database in " + options.dataDir);
    if (!QDir().mkpath(options.dataDir))
        fail("Cannot create " + options.dataDir);

    AppDatabase database(databaseFile, QDir::tempPath());
    PlatformSecretStore secrets;
    ServersRepo servers(database);
    HostGroupsRepo groups(database);
    IdentitiesRepo identities(database, secrets);
    SnippetsRepo snippets(database);
    SettingsRepo settings(database);
    BackupService service(servers, groups, identities, snippets, settings);

    if (options.command == "export") {
        try {
            writeBackupFile(options.file, runBlocking(service.exportBackup(passphrase)));
        } catch (...) {
            fail(BackupService::exportFailureMessage(std::current_exception()));
        }
        std::cout << "Backup saved to " << options.file.toStdString() << "\n";
        return 0;
    }
    try {
        const QString summary = runBlocking(service.importBackup(readBackupFile(options.file), passphrase));
        std::cout << "Restored: " << summary.toStdString() << "\n";
    } catch (...) {
        fail(BackupService::importFailureMessage(std::current_exception()));
    }
    return 0;
}
