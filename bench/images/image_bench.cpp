// An image of nearly 8 MiB sent with otter-img through a real sshd into one session, against its
// anchor in the same run: the same session printing the same Base64 text as plain output. Figures:
// the time from the command to the image being in the session's list as a ratio of the anchor's
// time (target ≤ 1.5), and the growth of the process's peak memory while the image arrives. The
// shell function's own time (its output thrown away) is measured too, so the ratio can be told apart
// into the remote shell's share and that of the transport and this app.
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "sshd_fixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <sys/stat.h>

using namespace otterterm;
using Clock = std::chrono::steady_clock;

namespace {

// Noise does not compress, so these pixels make a PNG just below the 8 MiB limit.
QByteArray noisePng() {
    QImage image(1600, 1740, QImage::Format_RGB888);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), image.bytesPerLine() / 4);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

long long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(field));
    }
    return 0;
}

// Peak memory from here on starts at what is resident now.
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void pump(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(10);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The shell has printed something and gone quiet for a moment.
void waitUntilQuiet(SshSession* s) {
    QString last;
    QElapsedTimer quiet;
    quiet.start();
    pump([&] {
        const QString now = s->bufferText();
        if (now != last) {
            last = now;
            quiet.restart();
        }
        return quiet.elapsed() > 500;
    });
}

// Runs command in the session's shell followed by an echo of a marker; the seconds until the marker
// is on the screen.
double secondsUntilMarker(SshSession* s, const std::string& command, int marker) {
    const QString end = QStringLiteral("END-%1-MARK").arg(marker);
    const auto start = Clock::now();
    s->sendText(QString::fromStdString(command + "; echo END-$((") + QString::number(marker) +
                    QStringLiteral("))-MARK"),
                true);
    QElapsedTimer poll;
    poll.start();
    pump([&] {
        if (poll.elapsed() < 20)
            return false;
        poll.restart();
        return s->terminal().screenText().find(end.toStdString()) != std::string::npos;
    });
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_OtterImgVsPlainBase64(benchmark::State& state) {
    test::SshServer server;
    server.start();
    test::TempDir files;
    ::chmod(files.path().c_str(), 0755);
    const QByteArray png = noisePng();
    const std::string path = files.path() + "/noise.png";
    std::ofstream(path, std::ios::binary).write(png.constData(), png.size());
    ::chmod(path.c_str(), 0644);

    QTemporaryDir knownHostsDir;
    const auto knownHosts = KnownHosts::load(knownHostsDir.path());
    SshSessionManager manager(knownHosts.get());
    ConnectionSpec spec;
    spec.host = "127.0.0.1";
    spec.port = server.port();
    spec.username = QString::fromStdString(server.user());
    spec.password = QString::fromStdString(server.password());
    SshSession* s = manager.open(
        spec, [](QString, int, QString, QString, HostKeyStatus) -> QCoro::Task<bool> { co_return true; },
        true);
    pump([&] { return s->state() != SessionState::connecting; });
    if (s->state() != SessionState::connected) {
        state.SkipWithError("no session");
        return;
    }
    waitUntilQuiet(s);

    double image = 0, plain = 0, helper = 0;
    long long growthKiB = 0;
    int marker = 0;
    for (auto _ : state) {
        s->images()->clear();
        waitUntilQuiet(s);
        const long long before = statusKiB("VmRSS:");
        resetPeakRss();
        auto start = Clock::now();
        s->sendText(QString::fromStdString("otter-img " + path), true);
        pump([&] { return !s->images()->isEmpty(); });
        const double imageSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        growthKiB = std::max(growthKiB, statusKiB("VmHWM:") - before);
        if (s->images()->images().front().bytes != png)
            state.SkipWithError("the image arrived changed");
        waitUntilQuiet(s);

        // The same Base64 text, on one line as otter-img sends it, ended by a marker.
        const double plainSeconds =
            secondsUntilMarker(s, "base64 < " + path + " | tr -d '\\n'; echo", ++marker);
        // The shell function alone, its output thrown away: the part of the image's time that is
        // the remote shell's own work.
        const double helperSeconds = secondsUntilMarker(s, "otter-img " + path + " > /dev/null", ++marker);
        image += imageSeconds;
        plain += plainSeconds;
        helper += helperSeconds;
        state.SetIterationTime(imageSeconds);
    }
    state.counters["image_MiB"] = double(png.size()) / (1024 * 1024);
    state.counters["image_s"] = image / state.iterations();
    state.counters["plain_base64_s"] = plain / state.iterations();
    state.counters["ratio_image_vs_plain"] = image / plain;
    state.counters["helper_alone_s"] = helper / state.iterations();
    // What is left once the shell function's own time is taken out: the transport and this app.
    state.counters["ratio_without_helper"] = (image - helper) / plain;
    state.counters["peak_growth_MiB"] = double(growthKiB) / 1024;
}

BENCHMARK(BM_OtterImgVsPlainBase64)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
