// The path remote output takes in a session: UTF-8 decoding, the escape guard, then the terminal.
// The input is a small program so that short inputs make large states: long OSC bodies, big
// screens and deep scroll-back. Besides the screen checks, a second parser watches exactly what
// the guard lets through: no DCS may start there and no OSC body may pass the guard's cap.
#include "core/escape_guard.h"
#include "core/terminal/parser.h"
#include "core/terminal/terminal.h"
#include "core/utf8_decoder.h"
#include "screen_checks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ot = otterterm::terminal;

namespace {

// Output and resizes (each may re-wrap the whole history) of one run at most, so every run stays
// quick however the program repeats itself.
constexpr std::size_t kMaxOutput = 256u << 10;
constexpr int kMaxResizes = 4;
// A big screen, kept well below the largest the terminal allows: under ASan, allocating and
// freeing 2048 x 1024 screens takes seconds, which the fuzzer counts as a hang.
constexpr int kBigCols = 500;
constexpr int kBigRows = 200;

class EngineWatch : public ot::ParserHandler {
public:
    explicit EngineWatch(std::size_t cap)
        : m_cap(cap) {}

    void printAscii(const char*, std::size_t) override {}
    void print(char32_t) override {}
    void execute(std::uint8_t) override {}
    void escDispatch(char, char) override {}
    void csiDispatch(const ot::CsiParams&, char) override {}
    void dcsEntered() override { std::abort(); }
    void oscDispatch(std::string_view body, bool) override {
        std::size_t units = 0; // UTF-16 units, as the guard counts them
        for (unsigned char c : body)
            units += (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
        if (units > m_cap)
            std::abort();
    }

private:
    std::size_t m_cap;
};

} // namespace

// data[0]: flags (bit 0 the real cap instead of a small one, bit 1 a deep history); data[1..3]:
// size and cap. Then: 0xFE c r resizes to at most 256 x 64, 0xFC 0xFC to a big one;
// 0xFD n repeats the next chunk 1 + n times; any other byte b starts a chunk of 1 + b % 64
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    const bool realCap = data[0] & 1;
    const bool deepHistory = data[0] & 2;
    const std::size_t cap = realCap ? otterterm::EscapeGuard::kDefaultOscCap : 1 + data[3] % 128;
    ot::Terminal t(1 + data[1] % 100, 1 + data[2] % 40, deepHistory ? 20000 : data[3] % 64);
    std::string sent;
    t.onInput = [&](std::string_view s) { sent.append(s.substr(0, 64)); };
    t.onPrivateOsc = [&](std::string_view code, const std::vector<std::string_view>& args) {
        if (args.size() > ot::Terminal::kMaxOscArguments)
            std::abort();
        sent.append(code.substr(0, 16));
    };

    otterterm::Utf8StreamDecoder decoder;
    otterterm::EscapeGuard guard(cap);
    EngineWatch watch(cap);
    ot::Parser watcher(watch);
    std::string decoded, guarded;
    std::size_t total = 0;
    auto feed = [&](std::string_view bytes) {
        decoded.clear();
        decoder.decode(bytes, decoded);
        guarded.clear();
        guard.filter(decoded, guarded);
        watcher.feed(guarded);
        t.write(guarded);
        total += bytes.size();
    };

    std::size_t i = 4;
    int resizes = 0;
    while (i < size && total < kMaxOutput) {
        const bool biggest = data[i] == 0xFC && i + 1 < size && data[i + 1] == 0xFC;
        if (biggest || (data[i] == 0xFE && i + 2 < size)) {
            if (++resizes <= kMaxResizes) {
                if (biggest)
                    t.resize(kBigCols, kBigRows);
                else
                    t.resize(1 + data[i + 1], 1 + data[i + 2] % 64);
                otterterm::fuzz::checkScreen(t);
            }
            i += biggest ? 2 : 3;
            continue;
        }
        std::size_t repeat = 1;
        if (data[i] == 0xFD && i + 2 < size) {
            repeat = 1 + std::size_t(data[i + 1]);
            i += 2;
        }
        const std::size_t len = std::min<std::size_t>(size - i, 1 + data[i] % 64);
        const std::string_view chunk(reinterpret_cast<const char*>(data + i), len);
        for (std::size_t r = 0; r < repeat && total < kMaxOutput; ++r)
            feed(chunk);
        i += len;
    }
    feed(decoder.flush());
    otterterm::fuzz::checkScreen(t);
    // All of the text while the history is short; a few of its lines once it is deep, where the
    // whole costs more than everything before it.
    if (t.historySize() <= 1000) {
        (void)t.bufferText();
    } else {
        for (int line : {-t.historySize(), -t.historySize() / 2, -1})
            (void)t.lineText(line);
    }
    return 0;
}
