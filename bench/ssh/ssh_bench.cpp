// Three figures, each against its anchor in the same run on the same local sshd:
//  - transport: `cat` of a file through our channel vs `ssh host cat file > /dev/null` (OpenSSH client);
//  - end to end: the file's base64 text through a session's output path (decoder, guard, engine) vs the
//    same raw cat — once from a plain command channel, once from the session's shell, where the remote
//    pseudo-terminal sets the pace (second anchor there: `ssh -tt host base64 file > /dev/null`);
//  - keystroke to echo: our session path vs a raw blocking libssh channel (added median latency).
// The file size defaults to 256 MiB; OT_BENCH_MIB overrides it.
#include "core/known_hosts.h"
#include "core/run_blocking.h"
#include "core/ssh/ssh_connection.h"
#include "core/ssh_session.h"
#include "sshd_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <libssh/libssh.h>
#include <memory>
#include <string>
#include <vector>

using namespace otterterm;
using Clock = std::chrono::steady_clock;

namespace {

struct Peer {
    std::unique_ptr<test::SshServer> server;
    std::unique_ptr<test::TempDir> keys;
    test::KeyPair key;
    std::string file;
    long long bytes = 0;
    QString lastBase64Line; // proves the whole text reached the terminal
    QTemporaryDir knownHostsDir;
    std::unique_ptr<KnownHosts> knownHosts;
};

std::unique_ptr<Peer> g_peer;

Peer& peer() {
    static Peer* p = [] {
        g_peer = std::make_unique<Peer>();
        Peer* p = g_peer.get();
        p->server = std::make_unique<test::SshServer>();
        p->keys = std::make_unique<test::TempDir>();
        p->key = test::generateKey(p->keys->path(), "bench", "ed25519");
        p->server->authorizeKey(p->key.publicKeyLine);
        p->server->start();
        const char* mib = std::getenv("OT_BENCH_MIB");
        const long long size = (mib ? std::atoll(mib) : 256) * 1024 * 1024;
        p->file = p->server->dir() + "/payload.bin";
        test::runProgram({"head", "-c", std::to_string(size), "/dev/urandom"}, p->file);
        p->bytes = size;
        const std::string last = p->server->dir() + "/last-line.txt";
        test::runProgram({"sh", "-c", "base64 \"$0\" | tail -n 1", p->file}, last);
        std::ifstream in(last);
        std::string line;
        std::getline(in, line);
        p->lastBase64Line = QString::fromStdString(line);
        p->knownHosts = KnownHosts::load(p->knownHostsDir.path());
        return p;
    }();
    return *p;
}

// Sleeps in the event loop like the app does; the timer only re-checks time-based conditions.
void pump(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

double openSshCatSeconds(const std::string& command, bool tty = false) {
    Peer& p = peer();
    const auto start = Clock::now();
    test::runProgram({"ssh", tty ? "-qtt" : "-q", "-i", p.key.privateKeyPath, "-p",
                      std::to_string(p.server->port()), "-o", "StrictHostKeyChecking=no", "-o",
                      "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes", p.server->user() + "@127.0.0.1",
                      command});
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename T> T await(ssh::AsyncResult<T> r) {
    auto task = [](ssh::AsyncResult<T> r) -> QCoro::Task<T> { co_return co_await r; }(std::move(r));
    return runBlocking(std::move(task));
}

long long peakRssKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6);
    }
    return 0;
}

void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void login(ssh::SshConnection& conn) {
    Peer& p = peer();
    await(conn.connectTcp("127.0.0.1", p.server->port()));
    await(conn.handshake({QString::fromStdString(p.server->user()), std::nullopt,
                          QString::fromStdString(p.key.privateKey), std::nullopt}));
    await(conn.authenticate());
}

void BM_TransportCat(benchmark::State& state) {
    Peer& p = peer();
    const double mib = double(p.bytes) / (1024 * 1024);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ssh::SshConnection conn;
        login(conn);
        auto channel = await(conn.openExec(QString::fromStdString("cat " + p.file)));
        long long received = 0;
        bool done = false;
        channel->listen({.onStdout =
                             [&](const QByteArray& d) {
                                 received += d.size();
                                 channel->consumed(d.size());
                             },
                         .onStderr = {},
                         .onDone = [&] { done = true; }});
        pump([&] { return done; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (received != p.bytes)
            state.SkipWithError("short read");
        ours += seconds;
        theirs += openSshCatSeconds("cat " + p.file);
        state.SetIterationTime(seconds);
    }
    state.counters["ours_MiBps"] = mib * state.iterations() / ours;
    state.counters["openssh_MiBps"] = mib * state.iterations() / theirs;
    state.counters["ratio_vs_openssh"] = theirs / ours;
}

SshSession* openSession(SshSessionManager& manager) {
    Peer& p = peer();
    ConnectionSpec spec;
    spec.host = "127.0.0.1";
    spec.port = p.server->port();
    spec.username = QString::fromStdString(p.server->user());
    spec.privateKeyPem = QString::fromStdString(p.key.privateKey);
    SshSession* s = manager.open(
        spec, [](QString, int, QString, QString, HostKeyStatus) -> QCoro::Task<bool> { co_return true; },
        false);
    pump([&] { return s->state() != SessionState::connecting; });
    return s;
}

// The shell has printed its prompt and gone quiet.
void waitForPrompt(SshSession* s) {
    pump([&] { return s->bufferText().contains(QStringLiteral("~$")); });
    QElapsedTimer quiet;
    quiet.start();
    pump([&] { return quiet.elapsed() > 300; });
}

// The session's own output path fed by `base64 file` without a remote pty. New-line mode makes the
// bare line feeds land on the screen as they would through a pty.
void BM_EndToEndIntoEngine(benchmark::State& state) {
    Peer& p = peer();
    const double mib = double(p.bytes) / (1024 * 1024);
    double ours = 0, theirs = 0;
    long long peakKiB = 0;
    for (auto _ : state) {
        resetPeakRss();
        const auto start = Clock::now();
        ssh::SshConnection conn;
        login(conn);
        ConnectionSpec spec;
        spec.host = "127.0.0.1";
        spec.username = "bench";
        SshSession session(spec, false);
        session.terminal().write("\x1b[20h");
        session.attachShell(await(conn.openExec(QString::fromStdString("base64 " + p.file))));
        pump([&] { return session.state() == SessionState::disconnected; });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        peakKiB = std::max(peakKiB, peakRssKiB());
        if (!session.bufferText().contains(p.lastBase64Line + QStringLiteral("\n\n[connection closed]")))
            state.SkipWithError("the text did not reach the terminal whole");
        ours += seconds;
        theirs += openSshCatSeconds("cat " + p.file);
        state.SetIterationTime(seconds);
    }
    state.counters["ours_MiBps_of_file"] = mib * state.iterations() / ours;
    state.counters["ratio_vs_openssh_cat"] = theirs / ours;
    state.counters["peak_rss_MiB"] = double(peakKiB) / 1024;
}

void BM_EndToEndThroughRemotePty(benchmark::State& state) {
    Peer& p = peer();
    const double mib = double(p.bytes) / (1024 * 1024);
    double ours = 0, theirs = 0, theirsTty = 0;
    long long peakKiB = 0;
    for (auto _ : state) {
        SshSessionManager manager(p.knownHosts.get());
        SshSession* s = openSession(manager);
        waitForPrompt(s);
        resetPeakRss();
        const auto start = Clock::now();
        s->sendText(QString::fromStdString("base64 " + p.file + "; echo END-$((1+1))MARK"), true);
        QElapsedTimer poll;
        poll.start();
        pump([&] {
            if (poll.elapsed() < 20)
                return false;
            poll.restart();
            return s->terminal().screenText().find("END-2MARK") != std::string::npos;
        });
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        peakKiB = std::max(peakKiB, peakRssKiB());
        ours += seconds;
        theirs += openSshCatSeconds("cat " + p.file);
        theirsTty += openSshCatSeconds("base64 " + p.file, true);
        state.SetIterationTime(seconds);
    }
    // The second anchor shows what the remote pseudo-terminal alone costs: OpenSSH's client
    // with a pty, writing the same base64 text to /dev/null.
    state.counters["ratio_vs_openssh_tty_base64"] = theirsTty / ours;
    state.counters["ours_MiBps_of_file"] = mib * state.iterations() / ours;
    state.counters["ratio_vs_openssh_cat"] = theirs / ours;
    state.counters["peak_rss_MiB"] = double(peakKiB) / 1024;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<double> rawLibsshEchoMicros(int samples) {
    Peer& p = peer();
    std::vector<double> out;
    ssh_session s = ssh_new();
    const int port = p.server->port();
    const bool no = false;
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(s, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(s, SSH_OPTIONS_PORT, &port);
    ssh_options_set(s, SSH_OPTIONS_USER, p.server->user().c_str());
    ssh_key key = nullptr;
    if (ssh_connect(s) != SSH_OK ||
        ssh_pki_import_privkey_base64(p.key.privateKey.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK ||
        ssh_userauth_publickey(s, nullptr, key) != SSH_AUTH_SUCCESS)
        return out;
    ssh_channel ch = ssh_channel_new(s);
    ssh_channel_open_session(ch);
    ssh_channel_request_pty_size(ch, "xterm-256color", 80, 24);
    ssh_channel_request_shell(ch);
    char buf[4096];
    while (ssh_channel_read_timeout(ch, buf, sizeof buf, 0, 500) > 0) {
    }
    for (int i = 0; i < samples; ++i) {
        const auto start = Clock::now();
        ssh_channel_write(ch, "a", 1);
        ssh_channel_read(ch, buf, 1, 0);
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        while (ssh_channel_read_nonblocking(ch, buf, sizeof buf, 0) > 0) {
        }
    }
    ssh_key_free(key);
    ssh_channel_free(ch);
    ssh_disconnect(s);
    ssh_free(s);
    return out;
}

void BM_KeystrokeToEcho(benchmark::State& state) {
    constexpr int kSamples = 300;
    for (auto _ : state) {
        SshSessionManager manager(peer().knownHosts.get());
        SshSession* s = openSession(manager);
        waitForPrompt(s);
        std::vector<double> ours;
        for (int i = 0; i < kSamples; ++i) {
            const int x = s->terminal().cursorX();
            const int y = s->terminal().cursorY();
            const auto start = Clock::now();
            s->sendText("a");
            while (s->terminal().cursorX() == x && s->terminal().cursorY() == y)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ours.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        const auto raw = rawLibsshEchoMicros(kSamples);
        if (raw.empty()) {
            state.SkipWithError("raw libssh login failed");
            return;
        }
        const double oursMedian = median(ours), rawMedian = median(raw);
        state.counters["ours_median_us"] = oursMedian;
        state.counters["raw_libssh_median_us"] = rawMedian;
        state.counters["added_median_us"] = oursMedian - rawMedian;
        state.SetIterationTime(oursMedian / 1e6);
    }
}

BENCHMARK(BM_TransportCat)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEndIntoEngine)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEndThroughRemotePty)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeystrokeToEcho)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_peer.reset(); // stops the server
    return 0;
}
