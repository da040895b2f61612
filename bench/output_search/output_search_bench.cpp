// searchOutput over a full scroll-back (10,000 lines of 120 columns, taken from a terminal) against
// the anchor: a plain std::string::find loop over the same text with the same query. Prints the
// anchor's time divided by ours (1.0 = as fast as the anchor; the target is at least 0.5).
#include "core/terminal/output_search.h"
#include "core/terminal/terminal.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

namespace ot = otterterm::terminal;

constexpr int kCols = 120;
constexpr int kLines = 10000;
// A word of log output that most screens of a build or a server log hold many times.
constexpr std::string_view kQuery = "error";

const char* const kWords[] = {
    "error", "warning", "info",   "debug",  "request", "GET", "/api/v1/items", "200",   "404", "took",   "ms",
    "user",  "session", "Error:", "failed", "connect", "to",  "host",          "retry", "in",  "seconds"};

// The buffer text of a terminal whose whole scroll-back is full of log-like lines, some of them
// longer than a row so they wrap.
const std::string& bufferText() {
    static const std::string text = [] {
        ot::Terminal term(kCols, 40, kLines);
        std::mt19937 rng(7);
        std::string line;
        for (int i = 0; i < kLines + 40; ++i) {
            line.clear();
            const std::size_t width = i % 10 == 0 ? kCols + 40 : kCols - rng() % 30;
            while (line.size() < width)
                line += std::string(kWords[rng() % std::size(kWords)]) + ' ';
            line.resize(width);
            term.write(line + "\r\n");
        }
        return term.bufferText();
    }();
    return text;
}

std::size_t anchor(const std::string& text) {
    std::size_t hits = 0;
    for (auto at = text.find(kQuery); at != std::string::npos; at = text.find(kQuery, at + kQuery.size()))
        ++hits;
    return hits;
}

std::size_t ours(const std::string& text, bool matchCase) {
    return ot::searchOutput(text, kQuery, matchCase).size();
}

void BM_Anchor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(anchor(bufferText()));
}

void BM_SearchOutput(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ours(bufferText(), state.range(0) != 0));
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The two take turns on the same text, timed by this thread's CPU clock; the median of the
// rounds' ratios is reported, so a change of machine load between them matters little.
double pairedRatio(bool matchCase) {
    std::vector<double> ratios;
    for (int round = 0; round < 21; ++round) {
        const double t0 = threadSeconds();
        benchmark::DoNotOptimize(anchor(bufferText()));
        const double t1 = threadSeconds();
        benchmark::DoNotOptimize(ours(bufferText(), matchCase));
        const double t2 = threadSeconds();
        ratios.push_back((t1 - t0) / std::max(t2 - t1, 1e-9));
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace

BENCHMARK(BM_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchOutput)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchOutput)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const std::string& text = bufferText();
    std::printf(
        "text: %zu bytes, %zu lines, %zu hits of \"%.*s\" (anchor, case as typed), %zu ignoring case\n",
        text.size(), std::size_t(std::count(text.begin(), text.end(), '\n')) + 1, anchor(text),
        int(kQuery.size()), kQuery.data(), ours(text, false));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\nspeed vs std::string::find loop (target >= 0.5x): ignoring case %.2fx, matching case %.2fx\n",
        pairedRatio(false), pairedRatio(true));
    return 0;
}
