// ot-sftp: one SFTP command over a headless session, with the same SFTP code as the file browser.
#include "core/ssh_session.h"
#include "login_options.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace otterterm;

namespace {

void usage() {
    std::cerr << "usage: ot-sftp " << tools::LoginOptions::kUsage
              << "\n    (ls DIR | get REMOTE LOCAL | put LOCAL REMOTE)\n";
}

// Holds the subcommand word and exactly the arguments main copied for it: one for ls, two for get
// and put. run indexes args without checking their size, so this count is what keeps those reads
// in range.
struct Command {
    std::string name;
    std::vector<std::string> args;
};

void printEntries(const std::vector<sftp::NameEntry>& entries) {
    for (const sftp::NameEntry& entry : entries) {
        // Listings can include the "." and ".." entries, and they are left out of the output.
        if (entry.name == "." || entry.name == "..")
            continue;
        const auto& a = entry.attributes;
        // The mask 0170000 keeps only the file-type bits of the mode, and 0040000 is the directory
        // type. An entry with no permissions prints as '-', and one with no size prints "?".
        const bool directory = a.permissions && (*a.permissions & 0170000) == 0040000;
        std::cout << (directory ? 'd' : '-') << ' ' << (a.size ? std::to_string(*a.size) : std::string("?"))
                  << ' ' << tools::printable(QString::fromStdString(entry.name)) << '\n';
    }
}

QCoro::Task<int> run(SshSession& session, Command command) {
    try {
        // Failures while opening the channel, listing or transferring are caught below, reported
        // on stderr, and give exit status 1.
        auto open = session.sftp();
        std::shared_ptr<ssh::SftpClient> client = co_await open;
        if (command.name == "ls") {
            auto listing = client->list(command.args[0]);
            printEntries(co_await listing);
            co_return 0;
        }
        QElapsedTimer clock;
        clock.start();
        // Any command that is not ls is get or put. Both take their two arguments in the order
        // shown in usage: download reads args[0] from the remote side into local args[1], and
        // upload sends local args[0] to remote args[1].
        auto transfer = command.name == "get" ? client->download(command.args[0], command.args[1], nullptr)
                                              : client->upload(command.args[0], command.args[1], nullptr);
        const uint64_t bytes = co_await transfer.done;
        // Clamping to 1 ns keeps a zero elapsed time from becoming a divisor. For example, 10 MiB
        // in 0.5 s prints 20.0 MiB/s.
        const double seconds = std::max<qint64>(clock.nsecsElapsed(), 1) / 1e9;
        std::printf("%llu bytes in %.3f s, %.1f MiB/s\n", static_cast<unsigned long long>(bytes), seconds,
                    static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds);
        co_return 0;
    } catch (const std::exception& e) {
        std::cerr << "ot-sftp: " << tools::printable(QString::fromUtf8(e.what())) << "\n";
        co_return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tools::LoginOptions login;
    std::optional<Command> command;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Login options are tried first and may consume the words after them. A word is only
        // treated as a command if take does not claim it.
        if (login.take(args, i))
            continue;
        if (a == "--help" || a == "-h")
            return usage(), 0;
        // For example, "get a" as the last two words leaves 1 word after get when 2 are needed, so
        // the program exits with 2. An unknown word or a second command also exits with 2.
        const size_t wanted = a == "ls" ? 1 : (a == "get" || a == "put") ? 2 : 0;
        if (command || wanted == 0 || args.size() - i - 1 < wanted)
            return usage(), 2;
        command = Command{
            a, {args.begin() + static_cast<long>(i) + 1, args.begin() + static_cast<long>(i + 1 + wanted)}};
        i += wanted;
    }
    // This runs after every word has been parsed, so complete() sees the ssh config values as well
    // as the options given on the command line.
    login.applySshConfig();
    if (!login.complete() || !command)
        return usage(), 2;

    const std::unique_ptr<KnownHosts> knownHosts = login.loadKnownHosts();
    SshSessionManager manager(knownHosts.get());
    SshSession* session =
        manager.open(login.spec, login.hostKeyPrompt(), false, login.kbdInteractivePrompt());
    int status = 1;
    bool started = false;
    // changed can fire many times. started makes sure either the command runs once or the
    // connection error prints once, and status stays 1 unless run finishes.
    QObject::connect(&manager, &SshSessionManager::changed, [&] {
        if (started)
            return;
        if (session->state() == SessionState::connected) {
            started = true;
            run(*session, *command).then([&](int code) {
                status = code;
                app.quit();
            });
        } else if (session->state() == SessionState::disconnected) {
            started = true;
            std::cerr << "ot-sftp: "
                      << tools::printable(session->error().value_or(QStringLiteral("Not connected"))) << "\n";
            app.quit();
        }
    });
    app.exec();
    return status;
}
