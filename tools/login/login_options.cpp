#include "login_options.h"

#include "core/error.h"
#include "core/printable_text.h"
#include "core/sshconfig/ssh_config_connection.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <cstdlib>
#include <deque>
#include <iostream>

namespace otterterm::tools {

namespace {

std::optional<QString> fromEnv(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value)
        fail("environment variable " + name + " is not set");
    return QString::fromUtf8(value);
}

QString readKey(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read key file " + path);
    return QString::fromUtf8(file.readAll());
}

// USER@HOST:PORT[,password-env=NAME][,key=FILE]
ConnectionSpec parseJump(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    const QString address = parts.front();
    const auto at = address.indexOf(QLatin1Char('@'));
    const auto colon = address.lastIndexOf(QLatin1Char(':'));
    if (at <= 0 || colon < at)
        fail("bad --jump " + text);
    ConnectionSpec hop;
    hop.username = address.left(at);
    hop.host = address.mid(at + 1, colon - at - 1);
    hop.port = parsePort(address.mid(colon + 1).toStdString());
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& option = parts[i];
        if (option.startsWith(QStringLiteral("password-env=")))
            hop.password = fromEnv(option.mid(13).toStdString());
        else if (option.startsWith(QStringLiteral("key=")))
            hop.privateKeyPem = readKey(option.mid(4).toStdString());
        else
            fail("bad --jump option " + option.toStdString());
    }
    return hop;
}

} // namespace

void fail(const std::string& message) {
    std::cerr << QCoreApplication::applicationName().toStdString() << ": " << message << "\n";
    std::exit(2);
}

int parsePort(const std::string& text) {
    bool ok = false;
    const int port = QString::fromStdString(text).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        fail("bad port " + text);
    return port;
}

std::string printable(const QString& text) {
    return withoutControlCharacters(text.toStdString());
}

bool LoginOptions::take(const std::vector<std::string>& args, size_t& i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size())
            fail(a + " needs a value");
        return args[++i];
    };
    if (a == "--host")
        spec.host = QString::fromStdString(value());
    else if (a == "--port")
        spec.port = parsePort(value()), havePort = true;
    else if (a == "--user")
        spec.username = QString::fromStdString(value());
    else if (a == "--password-env")
        spec.password = fromEnv(value());
    else if (a == "--key")
        spec.privateKeyPem = readKey(value());
    else if (a == "--passphrase-env")
        spec.passphrase = fromEnv(value());
    else if (a == "--agent")
        spec.useAgent = true; // SSH_AUTH_SOCK's keys first, on every hop
    else if (a == "--jump")
        spec.jumps.push_back(parseJump(value()));
    else if (a == "--known-hosts-dir")
        knownHostsDir = value();
    else if (a == "--accept-unknown")
        acceptUnknown = true;
    else if (a == "--reject-unknown")
        acceptUnknown = false;
    else if (a == "--ssh-config")
        sshConfigPath = value();
    else if (a == "--kbd-response")
        kbdResponses.push_back(QString::fromStdString(value()));
    else
        return false;
    return true;
}

void LoginOptions::applySshConfig() {
    if (!sshConfigPath || spec.host.isEmpty())
        return;
    const sshconfig::SshConfig config = UserSshConfig::read(*sshConfigPath);
    if (config.error)
        fail(*config.error);
    for (const std::string& note : config.notes)
        std::cerr << "ssh config: " << note << "\n";
    const std::optional<std::string> user =
        spec.username.isEmpty() ? std::nullopt : std::optional(spec.username.toStdString());
    const std::optional<int> port = havePort ? std::optional(spec.port) : std::nullopt;
    const sshconfig::SshRoute route =
        sshconfig::resolveSshRoute(config, spec.host.toStdString(), UserSshConfig::localUser(), user, port);
    ConnectionSpec configured;
    try {
        configured = connectionSpecForRoute(route);
    } catch (const Error& error) {
        fail(error.what());
    }
    spec.host = configured.host;
    spec.port = configured.port;
    spec.username = configured.username;
    havePort = true;
    if (!spec.privateKeyPem)
        spec.privateKeyPem = configured.privateKeyPem;
    if (spec.jumps.empty())
        spec.jumps = configured.jumps;
}

std::unique_ptr<KnownHosts> LoginOptions::loadKnownHosts() const {
    return KnownHosts::load(knownHostsDir ? QString::fromStdString(*knownHostsDir)
                                          : AppPaths::dataDirectory());
}

HostKeyPrompt LoginOptions::hostKeyPrompt() const {
    return [acceptUnknown = acceptUnknown](QString host, int port, QString keyType, QString fingerprint,
                                           HostKeyStatus status) -> QCoro::Task<bool> {
        const bool accept = acceptUnknown && status == HostKeyStatus::unknown;
        std::cerr << (status == HostKeyStatus::mismatch ? "HOST KEY CHANGED: " : "unknown host key: ")
                  << printable(host) << ":" << port << " " << printable(keyType) << " "
                  << printable(fingerprint) << (accept ? " (accepted)" : " (rejected)") << "\n";
        co_return accept;
    };
}

KbdInteractivePrompt LoginOptions::kbdInteractivePrompt() const {
    if (kbdResponses.empty())
        return {};
    auto left = std::make_shared<std::deque<QString>>(kbdResponses.begin(), kbdResponses.end());
    return [left](QString host, int port, QString username,
                  ssh::KbdInteractiveRound round) -> QCoro::Task<std::optional<QStringList>> {
        QStringList answers;
        for (const auto& question : round.questions) {
            std::cerr << "keyboard-interactive " << printable(username) << "@" << printable(host) << ":"
                      << port << ": " << printable(question.text);
            if (left->empty()) {
                std::cerr << " (no --kbd-response left: cancelled)\n";
                co_return std::nullopt;
            }
            std::cerr << " (answered)\n";
            answers << left->front();
            left->pop_front();
        }
        co_return answers;
    };
}

} // namespace otterterm::tools
