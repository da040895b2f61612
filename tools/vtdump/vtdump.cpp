// ot-vtdump: feeds standard input to the terminal engine the way a session does and prints the
// screen, the buffer text, or the throughput.
#include "core/terminal/terminal.h"
#include "core/utf8_decoder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

int usage() {
    std::fputs("usage: ot-vtdump --cols N --rows N (--screen | --text | --bench) < bytes\n", stderr);
    return 2;
}

// Accepts only a whole decimal number from 1 to 10000 with nothing after it, so "80x" and "0" are
// both rejected.
bool parseSize(const char* s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!end || *end || v < 1 || v > 10000)
        return false;
    out = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int cols = 0, rows = 0;
    std::string mode;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // A --cols or --rows given as the last word has no value, so it falls through to the final
        // else and prints usage.
        if ((a == "--cols" || a == "--rows") && i + 1 < argc) {
            if (!parseSize(argv[++i], a == "--cols" ? cols : rows))
                return usage();
        } else if (a == "--screen" || a == "--text" || a == "--bench") {
            // Only one mode may be given; a second one is an error.
            if (!mode.empty())
                return usage();
            mode = a;
        } else {
            return usage();
        }
    }
    if (!cols || !rows || mode.empty())
        return usage();

    otterterm::terminal::Terminal term(cols, rows);
    otterterm::Utf8StreamDecoder decoder;
    std::string decoded;
    char buf[65536];

    if (mode == "--bench") {
        std::string input;
        ssize_t n;
        while ((n = ::read(0, buf, sizeof buf)) > 0)
            input.append(buf, std::size_t(n));
        if (input.empty())
            return usage();
        // Repeat small inputs so the timing covers at least 64 MiB.
        const std::size_t rounds = std::max<std::size_t>(1, (64u << 20) / input.size());
        // For example, a 1 MiB input gives 64 rounds, and an input of 64 MiB or more runs once.
        auto t0 = std::chrono::steady_clock::now();
        for (std::size_t r = 0; r < rounds; ++r) {
            // Input is fed in slices the same size as the read buffer, as the normal path does.
            // The decoder keeps its state between slices, so a character split across two slices
            // still decodes.
            for (std::size_t off = 0; off < input.size(); off += sizeof buf) {
                decoded.clear();
                decoder.decode(std::string_view(input).substr(off, sizeof buf), decoded);
                term.write(decoded);
            }
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // This figure uses decimal megabytes (1e6 bytes), not MiB.
        std::printf("%.1f MB/s\n", double(input.size()) * double(rounds) / secs / 1e6);
        return 0;
    }

    ssize_t n;
    while ((n = ::read(0, buf, sizeof buf)) > 0) {
        decoded.clear();
        decoder.decode(std::string_view(buf, std::size_t(n)), decoded);
        term.write(decoded);
    }
    // After end of input, whatever flush returns for bytes the decoder was still holding is
    // written too.
    term.write(decoder.flush());
    // Prints the screen text as it is, or the buffer text followed by a newline.
    std::string out = mode == "--screen" ? term.screenText() : term.bufferText() + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
