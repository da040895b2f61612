// The terminal view's cost, each figure against its anchor in the same run:
//  - throughput: 64 MiB of coloured text from a local sshd through a session into a shown view
//    (an offscreen window drawn by the app's renderer) at the default size and at 1920x1080, vs the
//    same stream into the session with no view (the engine alone);
//  - one full frame of a 240x67 coloured screen (every row laid out and drawn, then shown) vs one
//    fillRect of the same area;
//  - wake-ups of the idle app (its real window and screens) with one tab opened through quick
//    connect: context switches of all its threads over 10 s (anchor: none, the target is about zero).
// OT_BENCH_MIB overrides the stream's size.
#include "app/app_ui.h"
#include "app/providers.h"
#include "core/known_hosts.h"
#include "core/secret_store.h"
#include "core/ssh/ssh_connection.h"
#include "core/ssh_session.h"
#include "event_loop_wait.h"
#include "fake_file_dialogs.h"
#include "features/terminal/terminal_view.h"
#include "keyed_sshd.h"
#include "main.h"
#include "temp_app_dirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>

using namespace otterterm;
using Clock = std::chrono::steady_clock;
using otterterm::test::await;
using otterterm::test::pump;

namespace {

// Random words in random colours (16, 256 and 24-bit), bold and underlined now and then, filling
// at most cols columns.
std::string colouredText(std::mt19937& rng, int cols) {
    static const char* kWords[] = {"otter",  "river",   "stone",   "current", "shell",  "kelp",
                                   "tide",   "harbour", "whisker", "paddle",  "burrow", "pebble",
                                   "salmon", "estuary", "dive",    "float"};
    std::string text;
    int width = 0;
    for (;;) {
        const std::string word = kWords[rng() % 16];
        if (width + int(word.size()) + 1 > cols)
            return text;
        const int kind = int(rng() % 4);
        if (kind == 0)
            text += "\x1b[" + std::to_string(31 + rng() % 7) + "m";
        else if (kind == 1)
            text += "\x1b[38;5;" + std::to_string(rng() % 256) + "m";
        else if (kind == 2)
            text += "\x1b[38;2;" + std::to_string(rng() % 256) + ";" + std::to_string(rng() % 256) + ";" +
                    std::to_string(rng() % 256) + "m";
        else
            text += rng() % 2 ? "\x1b[1m" : "\x1b[4;48;5;" + std::to_string(rng() % 256) + "m";
        text += word + "\x1b[0m ";
        width += int(word.size()) + 1;
    }
}

struct Peer : test::KeyedSshd {
    std::string file;
    long long bytes = 0;
    QTemporaryDir knownHostsDir;
    std::unique_ptr<KnownHosts> knownHosts;
};

Peer& peer() {
    static std::unique_ptr<Peer> p = [] {
        auto p = std::make_unique<Peer>();
        const char* mib = std::getenv("OT_BENCH_MIB");
        const long long size = (mib ? std::atoll(mib) : 64) * 1024 * 1024;
        p->file = p->server->dir() + "/coloured.txt";
        std::ofstream out(p->file, std::ios::binary);
        std::mt19937 rng(21);
        while (p->bytes < size) {
            const std::string line = colouredText(rng, 120) + "\r\n";
            out << line;
            p->bytes += qsizetype(line.size());
        }
        out << "END-OF-STREAM\r\n";
        p->knownHosts = KnownHosts::load(p->knownHostsDir.path());
        return p;
    }();
    return *p;
}

// The view as the app shows it: an item filling an offscreen window.
struct ShownView {
    explicit ShownView(QSize size) {
        window.resize(size);
        view = new TerminalView(window.contentItem());
        view->setSize(QSizeF(size));
        window.show();
    }
    QQuickWindow window;
    TerminalView* view;
};

struct StreamRun {
    double seconds = 0;
    std::uint64_t rowsPainted = 0; // proves the view drew along
};

// The stream through a session, with a view of that size shown or without one.
StreamRun streamThrough(std::optional<QSize> shown) {
    Peer& p = peer();
    ssh::SshConnection conn;
    p.login(conn);
    ConnectionSpec spec;
    spec.host = "127.0.0.1";
    spec.username = "bench";
    SshSession session(spec, false);
    std::unique_ptr<ShownView> window;
    if (shown) {
        window = std::make_unique<ShownView>(*shown);
        window->view->setTerminal(&session.terminal());
    } else {
        session.terminal().resize(80, 24);
    }
    const auto start = Clock::now();
    session.attachShell(await(conn.openExec(QString::fromStdString("cat " + p.file))));
    pump([&] { return session.state() == SessionState::disconnected; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (session.terminal().screenText().find("END-OF-STREAM") == std::string::npos)
        throw std::runtime_error("the stream did not reach the terminal whole");
    return {seconds, window ? window->view->rowsPainted() : 0};
}

void BM_ShownViewVsEngineAlone(benchmark::State& state) {
    const double mib = double(peer().bytes) / (1024 * 1024);
    // The default size: 80x24 cells of the default font.
    const QSizeF cell = TerminalView().cellSize();
    const QSize defaultSize(int(std::ceil(cell.width() * 80)), int(std::ceil(cell.height() * 24)));
    double hidden = 0, shownDefault = 0, shownLarge = 0;
    std::uint64_t rowsLarge = 0;
    for (auto _ : state) {
        try {
            hidden += streamThrough(std::nullopt).seconds;
            shownDefault += streamThrough(defaultSize).seconds;
            const StreamRun large = streamThrough(QSize(1920, 1080));
            shownLarge += large.seconds;
            rowsLarge += large.rowsPainted;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.SetIterationTime(hidden);
    }
    const double n = double(state.iterations());
    state.counters["hidden_MiBps"] = mib * n / hidden;
    state.counters["shown_default_MiBps"] = mib * n / shownDefault;
    state.counters["shown_1920x1080_MiBps"] = mib * n / shownLarge;
    state.counters["ratio_default_vs_hidden"] = hidden / shownDefault;
    state.counters["ratio_1920x1080_vs_hidden"] = hidden / shownLarge;
    state.counters["rows_painted_1920x1080"] = double(rowsLarge) / n;
}

void BM_FullFrameVsFillRect(benchmark::State& state) {
    TerminalView view;
    terminal::Terminal term(240, 67);
    view.setSize(QSizeF(view.cellSize().width() * 240, view.cellSize().height() * 67));
    view.setTerminal(&term);
    QImage target(view.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    std::mt19937 rng(7);
    std::vector<std::string> screens(8);
    for (auto& screen : screens)
        for (int y = 0; y < 67; ++y)
            screen += "\x1b[" + std::to_string(y + 1) + ";1H" + colouredText(rng, 240) + "\x1b[K";
    double frames = 0, fills = 0;
    int i = 0;
    for (auto _ : state) {
        term.write(screens[std::size_t(i++) % screens.size()]);
        const auto start = Clock::now();
        view.refresh();
        {
            QPainter p(&target);
            view.paint(&p);
        }
        const auto middle = Clock::now();
        {
            QPainter p(&target);
            p.fillRect(QRectF(QPointF(), view.size()), QColor(0x1e, 0x1e, 0x1e));
        }
        const auto end = Clock::now();
        frames += std::chrono::duration<double>(middle - start).count();
        fills += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    state.counters["frame_ms"] = frames * 1000 / double(state.iterations());
    state.counters["fillrect_ms"] = fills * 1000 / double(state.iterations());
    state.counters["frame_vs_fillrect"] = frames / fills;
}

// Voluntary and involuntary context switches of every thread of this process so far.
long long contextSwitches() {
    long long total = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream in("/proc/self/task/" + task.toStdString() + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atoll(line.c_str() + line.find(':') + 1);
    }
    return total;
}

// The app as a person leaves it after opening one tab: its real window and screens on a fresh
// database (secrets in memory), offscreen, with a tab opened through the quick connect dialog.
struct IdleApp {
    IdleApp()
        : providers(platform(), &database, SettingsState{}, knownHosts.get())
        , ui(providers) {
        ui.registerWithQml();
        useAppStyle();
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(rootScreenUrl);
        if (engine.rootObjects().isEmpty())
            throw std::runtime_error("the app's window did not load");
    }

    static PlatformServices platform() {
        PlatformServices services;
        services.secretStore = [] { return std::make_unique<InMemorySecretStore>(); };
        services.fileDialogs = [] { return std::make_unique<test::FakeFileDialogs>(); };
        services.openUrl = [](const QUrl&) {};
        return services;
    }

    // Fills in the dialog as a person would (typed into its fields, the private key pasted), presses
    // Enter and trusts the host key.
    SshSession* quickConnect(const test::KeyedSshd& sshd) {
        auto* dialog =
            engine.singletonInstance<QuickConnectController*>(qmlTypeId("OtterTerm", 1, 0, "QuickConnect"));
        dialog->openConnectDialog();
        pump([&] { return dialog->isOpen(); });
        dialog->setUseKey(true);
        dialog->setPrivateKey(QString::fromStdString(sshd.key.privateKey));
        type("quickHostInput", QStringLiteral("127.0.0.1"));
        type("quickPortInput", QString::number(sshd.server->port()));
        type("quickUsernameInput", QString::fromStdString(sshd.server->user()));
        QTest::keyClick(window(), Qt::Key_Return);
        HostKeyTrustPrompt& hostKey = ui.prompts().hostKeyPrompt();
        pump([&] { return hostKey.isOpen(); });
        hostKey.answer(true);
        SshSessionManager& sessions = providers.sessionManagerProvider();
        pump([&] { return !sessions.sessions().isEmpty(); });
        return sessions.sessions().first();
    }

    QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(engine.rootObjects().first()); }

    // Replaces the text of the field with this name by typing.
    void type(const char* field, const QString& text) {
        auto* input = window()->findChild<QQuickItem*>(QString::fromLatin1(field));
        if (!input)
            throw std::runtime_error(std::string("no field ") + field);
        input->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }

    test::TempAppDirs dirs;
    AppDatabase database{dirs.root() + "/otterterm.sqlite"};
    std::unique_ptr<KnownHosts> knownHosts = KnownHosts::load(dirs.root());
    Providers providers;
    AppUi ui;
    QQmlApplicationEngine engine;
};

void BM_IdleWakeups(benchmark::State& state) {
    Peer& p = peer();
    for (auto _ : state) {
        std::unique_ptr<IdleApp> app;
        SshSession* s = nullptr;
        try {
            app = std::make_unique<IdleApp>();
            s = app->quickConnect(p);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        QElapsedTimer waited;
        waited.start();
        pump([&] { return s->bufferText().contains(QStringLiteral("~$")) || waited.elapsed() > 20000; });
        if (!s->bufferText().contains(QStringLiteral("~$"))) {
            state.SkipWithError(("no prompt: " + s->bufferText().toStdString()).c_str());
            return;
        }
        QElapsedTimer quiet;
        quiet.start();
        pump([&] { return quiet.elapsed() > 1000; });
        const long long before = contextSwitches();
        QElapsedTimer idle;
        idle.start();
        // The timer that ends the wait is the one wake-up of our own.
        QTimer::singleShot(10000, [] {});
        while (idle.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const long long switches = contextSwitches() - before;
        state.counters["wakeups_per_10s"] = double(switches);
        state.SetIterationTime(10);
    }
}

} // namespace

BENCHMARK(BM_ShownViewVsEngineAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_FullFrameVsFillRect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);
BENCHMARK(BM_IdleWakeups)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
