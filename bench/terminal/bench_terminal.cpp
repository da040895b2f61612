// Parsing throughput of our engine against libvterm 0.1.4 (the anchor) on four corpora. Both
// keep a 10,000-line scroll-back; libvterm's is a plain copy of each line that leaves the screen.
// After the runs it prints our throughput as a multiple of libvterm's for each corpus.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "core/terminal/terminal.h"

namespace {

constexpr int kCols = 120;
constexpr int kRows = 40;
constexpr std::size_t kCorpusBytes = 4u << 20;

const char* const kWords[] = {"lorem",      "ipsum", "dolor",  "sit",  "amet",    "consectetur",
                              "adipiscing", "elit",  "sed",    "do",   "eiusmod", "tempor",
                              "incididunt", "ut",    "labore", "magna"};

std::string plainAscii() {
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < kCorpusBytes) {
        int n = 3 + int(rng() % 14);
        for (int i = 0; i < n; ++i) {
            if (i)
                s += ' ';
            s += kWords[rng() % 16];
        }
        s += "\r\n";
    }
    return s;
}

std::string sgrHeavy() {
    std::mt19937 rng(2);
    std::string s;
    char buf[64];
    while (s.size() < kCorpusBytes) {
        int n = 3 + int(rng() % 10);
        for (int i = 0; i < n; ++i) {
            switch (rng() % 4) {
            case 0:
                std::snprintf(buf, sizeof buf, "\x1b[%um", 31 + unsigned(rng() % 7));
                break;
            case 1:
                std::snprintf(buf, sizeof buf, "\x1b[1;38;5;%um", unsigned(rng() % 256));
                break;
            case 2:
                std::snprintf(buf, sizeof buf, "\x1b[38;2;%u;%u;%um\x1b[48;5;%um", unsigned(rng() % 256),
                              unsigned(rng() % 256), unsigned(rng() % 256), unsigned(rng() % 256));
                break;
            default:
                std::snprintf(buf, sizeof buf, "\x1b[4;3m");
                break;
            }
            s += buf;
            s += kWords[rng() % 16];
            s += "\x1b[0m ";
        }
        s += "\r\n";
    }
    return s;
}

std::string cjkEmoji() {
    const char* const pieces[] = {"中文",     "字符", "日本語", "한국어", "テスト", "🦦", "🌊",
                                  "👍🏽", "漢字", "，",     "。",     "é",      "ok"};
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < kCorpusBytes) {
        int n = 5 + int(rng() % 20);
        for (int i = 0; i < n; ++i) {
            s += pieces[rng() % 13];
            if (rng() % 4 == 0)
                s += ' ';
        }
        s += "\r\n";
    }
    return s;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Recordings of full-screen programs (top, vim, less), repeated.
std::string cursorHeavy() {
    std::string one;
    for (const char* name : {"top_interactive.raw", "vim_edit.raw", "less.raw"})
        one += readFile(std::string(OT_TERMINAL_FIXTURES) + "/" + name);
    if (one.empty())
        return plainAscii();
    std::string s;
    while (s.size() < kCorpusBytes)
        s += one;
    return s;
}

const std::string& corpus(int which) {
    static std::map<int, std::string> cache;
    auto it = cache.find(which);
    if (it != cache.end())
        return it->second;
    std::string s = which == 0   ? plainAscii()
                    : which == 1 ? sgrHeavy()
                    : which == 2 ? cjkEmoji()
                                 : cursorHeavy();
    return cache.emplace(which, std::move(s)).first->second;
}

const char* const kNames[] = {"plain_ascii", "sgr_heavy", "cjk_emoji", "cursor_heavy"};
std::map<std::string, double> g_rates; // name -> bytes per second

// Our engine behind the same write call as libvterm, so every timing feeds both alike.
class Otter {
public:
    void write(const char* p, std::size_t n) { m_term.write(std::string_view(p, n)); }

private:
    otterterm::terminal::Terminal m_term{kCols, kRows, 10000};
};

struct VtermScrollback {
    std::vector<VTermScreenCell> cells;
    int next = 0;
};

int pushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* sb = static_cast<VtermScrollback*>(user);
    std::size_t n = std::size_t(std::min(cols, kCols));
    std::memcpy(&sb->cells[std::size_t(sb->next) * kCols], cells, n * sizeof(VTermScreenCell));
    sb->next = (sb->next + 1) % 10000;
    return 1;
}

// libvterm set up like our engine: UTF-8, alternate screen, and a 10,000-line scroll-back.
class Libvterm {
public:
    Libvterm()
        : m_vt(vterm_new(kRows, kCols)) {
        vterm_set_utf8(m_vt, 1);
        VTermScreen* screen = vterm_obtain_screen(m_vt);
        m_scrollback.cells.resize(std::size_t(kCols) * 10000);
        static VTermScreenCallbacks callbacks{};
        callbacks.sb_pushline = pushLine;
        vterm_screen_set_callbacks(screen, &callbacks, &m_scrollback);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    ~Libvterm() { vterm_free(m_vt); }
    Libvterm(const Libvterm&) = delete;
    Libvterm& operator=(const Libvterm&) = delete;

    void write(const char* p, std::size_t n) { vterm_input_write(m_vt, p, n); }

private:
    VTerm* m_vt;
    VtermScrollback m_scrollback;
};

// Feeds in 64 KiB chunks, like a session's reads.
template <typename Engine> void feed(const std::string& data, Engine& engine) {
    for (std::size_t off = 0; off < data.size(); off += 65536)
        engine.write(data.data() + off, std::min<std::size_t>(65536, data.size() - off));
}

template <typename Engine> void BM_Engine(benchmark::State& state) {
    const std::string& data = corpus(int(state.range(0)));
    Engine engine;
    for (auto _ : state)
        feed(data, engine);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
    benchmark::DoNotOptimize(engine);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // With repetitions only the median counts; a single run counts as it is.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end())
                g_rates[r.run_name.function_name] = it->second;
        }
    }
};

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// On a shared machine the load changes between two benchmarks; here the two engines take turns
// on the whole corpus, timed by this thread's CPU clock, and the median of the rounds' ratios
// is reported.
double pairedRatio(int which) {
    const std::string& data = corpus(which);
    Otter ours;
    Libvterm theirs;
    std::vector<double> ratios;
    for (int round = 0; round < 7; ++round) {
        double t0 = threadSeconds();
        feed(data, ours);
        double t1 = threadSeconds();
        feed(data, theirs);
        double t2 = threadSeconds();
        ratios.push_back((t2 - t1) / std::max(t1 - t0, 1e-9));
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // Each corpus runs ours and libvterm back to back, so a change in machine load between the
    // two hurts the ratio as little as possible; three repetitions, medians compared.
    for (int i = 0; i < 4; ++i) {
        benchmark::RegisterBenchmark((std::string("otter/") + kNames[i]).c_str(), BM_Engine<Otter>)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
        benchmark::RegisterBenchmark((std::string("libvterm/") + kNames[i]).c_str(), BM_Engine<Libvterm>)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-14s %12s %12s %8s %12s %8s\n", "corpus", "ours MB/s", "vterm MB/s", "ratio",
                "paired ratio", "target");
    for (int i = 0; i < 4; ++i) {
        double ours = g_rates[std::string("otter/") + kNames[i]];
        double theirs = g_rates[std::string("libvterm/") + kNames[i]];
        if (ours <= 0 || theirs <= 0)
            continue;
        std::printf("%-14s %12.1f %12.1f %7.1fx %11.1fx %7dx\n", kNames[i], ours / 1e6, theirs / 1e6,
                    ours / theirs, pairedRatio(i), i == 0 ? 20 : 5);
    }
    return 0;
}
