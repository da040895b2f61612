// ot-session: one headless SshSession from the command line. Passwords and passphrases come from
// environment variables named on the command line, never from the command line itself.
#include "core/port_forward.h"
#include "core/printable_text.h"
#include "core/ssh_session.h"
#include "login_options.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace otterterm;
using otterterm::tools::fail;
using otterterm::tools::parsePort;
using otterterm::tools::printable;

namespace {

void usage() {
    std::cerr << "usage: ot-session " << tools::LoginOptions::kUsage
              << "\n    [--mosh] [--forward-agent] [--cols N --rows N] [--send TEXT]... [--expect TEXT] "
                 "[--timeout SECONDS]\n"
                 "    [--forward-local LPORT:HOST:PORT]... [--forward-remote RPORT:HOST:PORT]...\n"
                 "    [--socks LPORT]... [--hold SECONDS] [--image-helper] [--save-images DIR]\n";
}

// \n, \r, \e and \\ in --send and --expect texts.
QString unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'e':
            out += '\x1b';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += text[i];
        }
    }
    return QString::fromStdString(out);
}

// LPORT:HOST:PORT (a bracketed IPv6 host keeps its colons).
ForwardSpec parseForward(ForwardKind kind, const std::string& text) {
    const auto first = text.find(':');
    const auto last = text.rfind(':');
    if (first == std::string::npos || last == first)
        fail("bad forward " + text + " (want PORT:HOST:PORT)");
    std::string host = text.substr(first + 1, last - first - 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty())
        fail("bad forward " + text + " (no host)");
    return {kind, parsePort(text.substr(0, first)), host, parsePort(text.substr(last + 1))};
}

// Starts each forward in order and says how it went; false when one failed.
QCoro::Task<bool> startForwards(SshSession& session, std::vector<ForwardSpec> specs) {
    bool ok = true;
    for (const ForwardSpec& spec : specs) {
        PortForwardManager* forwards = session.forwards();
        if (!forwards) {
            std::cout << "forward failed: " << spec.describe() << ": Not connected" << std::endl;
            co_return false;
        }
        try {
            co_await forwards->start(spec);
            std::cout << "forwarding: " << spec.describe() << std::endl;
        } catch (const std::exception& e) {
            std::cout << "forward failed: " << spec.describe() << ": " << withoutControlCharacters(e.what())
                      << std::endl;
            ok = false;
        }
    }
    co_return ok;
}

// The terminal's text line by line, each without control characters.
std::string printableLines(const QString& text) {
    std::string out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        out += printable(line) + "\n";
    out.pop_back();
    return out;
}

// Writes every image the session keeps into dir under its display name, as it arrives.
void saveImagesTo(SessionImages* images, const QString& dir) {
    auto lastSaved = std::make_shared<TerminalImage>();
    QObject::connect(images, &SessionImages::changed, images, [images, dir, lastSaved] {
        const QList<TerminalImage> kept = images->images();
        // A new image is always the last one; an eviction or a clear alone adds nothing to save.
        if (kept.isEmpty() || kept.back().bytes.constData() == lastSaved->bytes.constData())
            return;
        *lastSaved = kept.back();
        const QString path = dir + QLatin1Char('/') + lastSaved->displayName();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(lastSaved->bytes) != lastSaved->bytes.size()) {
            std::cerr << "ot-session: cannot write " << path.toStdString() << "\n";
            return;
        }
        std::cout << "image saved: " << path.toStdString() << std::endl;
    });
}

const char* stateName(SessionState state) {
    switch (state) {
    case SessionState::connecting:
        return "connecting";
    case SessionState::connected:
        return "connected";
    case SessionState::disconnected:
        return "disconnected";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tools::LoginOptions login;
    int cols = 80, rows = 24;
    std::vector<QString> sends;
    std::optional<QString> expect;
    int timeoutSeconds = 30;
    std::vector<ForwardSpec> forwardSpecs;
    std::optional<int> holdSeconds;
    bool imageHelper = false;
    std::optional<QString> saveImagesDir;

    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                fail(a + " needs a value");
            return args[++i];
        };
        if (login.take(args, i))
            continue;
        if (a == "--mosh")
            login.spec.useMosh = true;
        else if (a == "--forward-agent")
            login.spec.forwardAgent = true;
        else if (a == "--cols")
            cols = std::stoi(value());
        else if (a == "--rows")
            rows = std::stoi(value());
        else if (a == "--send")
            sends.push_back(unescape(value()));
        else if (a == "--expect")
            expect = unescape(value());
        else if (a == "--timeout")
            timeoutSeconds = std::stoi(value());
        else if (a == "--forward-local")
            forwardSpecs.push_back(parseForward(ForwardKind::local, value()));
        else if (a == "--forward-remote")
            forwardSpecs.push_back(parseForward(ForwardKind::remote, value()));
        else if (a == "--socks")
            forwardSpecs.push_back({ForwardKind::dynamic, parsePort(value()), {}, 0});
        else if (a == "--hold")
            holdSeconds = std::stoi(value());
        else if (a == "--image-helper")
            imageHelper = true;
        else if (a == "--save-images")
            saveImagesDir = QString::fromStdString(value());
        else if (a == "--help" || a == "-h")
            return usage(), 0;
        else
            return usage(), 2;
    }
    login.applySshConfig();
    if (!login.complete())
        return usage(), 2;

    const std::unique_ptr<KnownHosts> knownHosts = login.loadKnownHosts();
    SshSessionManager manager(knownHosts.get());
    SshSession* session =
        manager.open(login.spec, login.hostKeyPrompt(), imageHelper, login.kbdInteractivePrompt());
    if (saveImagesDir)
        saveImagesTo(session->images(), *saveImagesDir);
    session->terminal().resize(cols, rows);

    bool sent = false;
    bool expectSeen = false;
    std::optional<bool> forwardsOk;
    QElapsedTimer clock;
    clock.start();
    std::optional<qint64> holdUntil;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!sent && session->state() == SessionState::connected) {
            sent = true;
            startForwards(*session, forwardSpecs).then([&](bool ok) {
                forwardsOk = ok;
                for (const QString& text : sends)
                    session->sendText(text);
                if (holdSeconds)
                    holdUntil = clock.elapsed() + *holdSeconds * 1000;
            });
        }
        if (holdUntil && clock.elapsed() >= *holdUntil) {
            app.quit();
        } else if (expect && session->bufferText().contains(*expect)) {
            expectSeen = true;
            app.quit();
        } else if (session->state() == SessionState::disconnected ||
                   (!holdUntil && clock.elapsed() > timeoutSeconds * 1000)) {
            app.quit();
        }
    });
    poll.start();
    app.exec();

    std::cout << "state: " << stateName(session->state()) << "\n";
    if (session->error())
        std::cout << "error: " << printable(*session->error()) << "\n";
    std::cout << "--- buffer ---\n" << printableLines(session->bufferText()) << std::flush;
    const bool ok = forwardsOk.value_or(true) &&
                    (expect        ? expectSeen
                     : holdSeconds ? session->state() == SessionState::connected
                                   : (session->state() == SessionState::disconnected && !session->error()));
    return ok ? 0 : 1;
}
