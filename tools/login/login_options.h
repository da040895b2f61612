#pragma once

#include "core/known_hosts.h"
#include "core/ssh_session.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace otterterm::tools {

// Prints "<tool>: message" and exits with status 2.
[[noreturn]] void fail(const std::string& message);
int parsePort(const std::string& text);
// Text that may come from the server, made safe to print to a terminal.
std::string printable(const QString& text);

// How a tool logs in: --host --port --user --password-env --key --passphrase-env --agent --jump
// --known-hosts-dir --accept-unknown --reject-unknown --ssh-config --kbd-response. Passwords and
// passphrases come from environment variables named on the command line, never from the command
// line itself.
struct LoginOptions {
    static constexpr const char* kUsage =
        "--host H --port P --user U [--password-env NAME] [--key FILE]\n"
        "    [--passphrase-env NAME] [--agent] [--jump USER@HOST:PORT[,password-env=NAME][,key=FILE]]...\n"
        "    [--known-hosts-dir DIR] [--accept-unknown | --reject-unknown] [--kbd-response TEXT]...\n"
        "    [--ssh-config FILE (then --host may be an alias, --port and --user optional)]";

    ConnectionSpec spec;
    bool havePort = false;
    std::optional<std::string> knownHostsDir;
    bool acceptUnknown = false;
    std::optional<std::string> sshConfigPath;
    // Answers to the keyboard-interactive questions that the password does not answer, in order.
    std::vector<QString> kbdResponses;

    // Takes args[i] (and its value, moving i on) when it is a login flag; false otherwise.
    bool take(const std::vector<std::string>& args, size_t& i);
    // With --ssh-config, looks --host up in that file as ssh does: its address, user, port, first
    // identity file and ProxyJump chain fill what the command line left open. Call after take().
    void applySshConfig();
    bool complete() const { return !spec.host.isEmpty() && !spec.username.isEmpty() && havePort; }
    std::unique_ptr<KnownHosts> loadKnownHosts() const;
    // Never accepts a changed key; an unknown one only with --accept-unknown. Says what it did on stderr.
    HostKeyPrompt hostKeyPrompt() const;
    // Answers each question with the next --kbd-response and cancels when none is left; none without
    // any --kbd-response. Says on stderr what it was asked.
    KbdInteractivePrompt kbdInteractivePrompt() const;
};

} // namespace otterterm::tools
