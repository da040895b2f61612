#include "vt_ops.h"

#include "core/terminal/utf8.h"

#include <algorithm>
#include <random>

namespace otterterm::test {
namespace {

using terminal::appendUtf8;

class Generator {
public:
    explicit Generator(std::uint64_t seed)
        : m_rng(seed) {}

    VtCase make(std::uint64_t seed) {
        VtCase c;
        c.seed = seed;
        c.cols = between(10, 100);
        c.rows = between(4, 30);
        m_cols = c.cols;
        m_rows = c.rows;
        const int n = between(10, 60);
        for (int i = 0; i < n; ++i)
            c.ops.push_back(op());
        return c;
    }

private:
    int pick(int n) { return int(m_rng() % std::uint64_t(n)); }
    int between(int lo, int hi) { return lo + pick(hi - lo + 1); }

    // A count or position parameter: mostly small, sometimes left out, zero or past the screen.
    int param(int limit) {
        switch (pick(8)) {
        case 0:
            return -1;
        case 1:
            return 0;
        case 2:
            return between(limit - 2, limit + 3);
        default:
            return between(1, std::max(2, limit / 3));
        }
    }

    static std::string csi(const std::string& params, char final) { return "\x1b[" + params + final; }
    static std::string num(int v) { return v < 0 ? std::string() : std::to_string(v); }

    // No "_": in line drawing it is the blank, and xterm loses one character at the next wrap for
    // every blank written on the row before it (ESC ( 0, then "_abc" across the margin).
    std::string text() {
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-#";
        const int n = pick(6) == 0 ? between(m_cols - 3, m_cols + 8) : between(1, 12);
        std::string s;
        for (int i = 0; i < n; ++i)
            s += kChars[pick(int(sizeof kChars) - 1)];
        return s;
    }

    // Double-width characters (CJK, an emoji) with now and then a narrow one outside ASCII.
    std::string wide() {
        static const char32_t kWide[] = {U'中', U'文', U'字', U'漢',        U'日',
                                         U'本', U'한', U'国', U'\U0001F600'};
        static const char32_t kNarrow[] = {U'é', U'ß', U'λ', U'ж'};
        std::string s;
        const int n = between(1, 5);
        for (int i = 0; i < n; ++i)
            appendUtf8(s, pick(5) == 0 ? kNarrow[pick(4)] : kWide[pick(9)]);
        return s;
    }

    std::string move() {
        static const char kFinals[] = "ABCDEFGd`ae";
        switch (pick(4)) {
        case 0:
            return csi(num(param(m_rows)) + ";" + num(param(m_cols)), pick(4) ? 'H' : 'f');
        case 1: // the last column, where pending wrap lives
            return csi(std::to_string(m_cols), 'G');
        default: {
            const char f = kFinals[pick(int(sizeof kFinals) - 1)];
            const bool vertical = f == 'A' || f == 'B' || f == 'E' || f == 'F' || f == 'd' || f == 'e';
            return csi(num(param(vertical ? m_rows : m_cols)), f);
        }
        }
    }

    // Erasing to the left comes after CUF, which ends a pending wrap: xterm keeps a pending wrap
    // through it on a row that came in by scrolling and ends it on any other.
    std::string edit() {
        static const char kFinals[] = "@PXLMST";
        switch (pick(3)) {
        case 0:
        case 1: {
            const int which = pick(4) - 1;
            return std::string(which == 1 ? "\x1b[C" : "") + csi(num(which), pick(2) ? 'J' : 'K');
        }
        default: {
            const char f = kFinals[pick(int(sizeof kFinals) - 1)];
            return csi(num(param(f == 'L' || f == 'M' || f == 'S' || f == 'T' ? m_rows : m_cols)), f);
        }
        }
    }

    std::string region() {
        if (pick(4) == 0)
            return csi("", 'r');
        const int top = between(0, m_rows);
        return csi(num(top) + ";" + num(between(top, m_rows + 2)), 'r');
    }

    std::string control() {
        static const char* const kControls[] = {"\r",
                                                "\n",
                                                "\b",
                                                "\t",
                                                "\v",
                                                "\f",
                                                "\x1b"
                                                "D",
                                                "\x1b"
                                                "E",
                                                "\x1b"
                                                "M",
                                                "\x1b"
                                                "H"};
        return kControls[pick(10)];
    }

    std::string mode() {
        static const char* const kModes[] = {"?7", "?7", "4", "?6", "20"};
        return csi(kModes[pick(5)], pick(2) ? 'h' : 'l');
    }

    // DEC line drawing or ASCII into G0 or G1, shifts between them, and text in the letters that
    // line drawing maps.
    std::string charset() {
        switch (pick(4)) {
        case 0:
            return std::string("\x1b") + (pick(2) ? '(' : ')') + (pick(2) ? '0' : 'B');
        case 1:
            return pick(2) ? "\x0e" : "\x0f";
        default: {
            static const char kDrawing[] = "jklmnqtuvwx`afgy~";
            std::string s;
            for (int i = between(1, 8); i > 0; --i)
                s += kDrawing[pick(int(sizeof kDrawing) - 1)];
            return s;
        }
        }
    }

    // A combining acute accent right after a character. Left out, where xterm is at fault or
    // unsteady: a mark after a cursor move (xterm joins it to the character under the cursor, and
    // over an empty cell drops it in one run and prints it as a character of its own in the next;
    // we join it to the character before the cursor), and a mark on a wide character (xterm keeps
    // it on the right half, so it stays behind as a mark on a blank when the left half is
    // overwritten; we drop it with its character).
    std::string combining() {
        static const char* const kBases[] = {"e", "ж"};
        std::string s = kBases[pick(2)];
        appendUtf8(s, U'\u0301');
        return s;
    }

    // Saves and restores come after SGR 49: xterm restores the background colour only when one
    // is set at the time of the restore (and then the saved one, even if none was saved), where a
    // VT restores what was saved, as we do.
    std::string saveRestore() {
        static const char* const kOps[] = {"7", "8", "[s", "[u", "[?1048h", "[?1048l"};
        return std::string("\x1b[49m\x1b") + kOps[pick(6)];
    }

    std::string alternate() {
        static const char* const kModes[] = {"47", "1047", "1049"};
        const std::string mode = kModes[pick(3)];
        // 1049 saves the cursor and restores it: after SGR 49, as above.
        return (mode == "1049" ? "\x1b[49m" : "") + csi("?" + mode, pick(2) ? 'h' : 'l');
    }

    // Attributes and colours, a few at a time. Left out: concealed (xterm prints its characters
    // as blanks), curly underlines (xterm has none and reads "4:3" as something else) and double
    // underlines (xterm keeps single and double apart, so "21;4" is both there and single here).
    std::string sgr() {
        static const int kPlain[] = {0,  1,  2,  3,  4,  5,  7,  9,  22, 23, 24, 25, 27,  29,  30,
                                     31, 34, 37, 39, 40, 42, 45, 47, 49, 90, 93, 97, 100, 103, 107};
        std::string params;
        for (int i = between(1, 4); i > 0; --i) {
            if (!params.empty())
                params += ';';
            switch (pick(6)) {
            case 0:
                params += std::string(pick(2) ? "38" : "48") + ";5;" + std::to_string(pick(256));
                break;
            case 1:
                params += std::string(pick(2) ? "38" : "48") + ";2;" + std::to_string(pick(256)) + ";" +
                          std::to_string(pick(256)) + ";" + std::to_string(pick(256));
                break;
            default:
                params += std::to_string(kPlain[pick(int(std::size(kPlain)))]);
            }
        }
        if (pick(8) == 0)
            return csi(pick(2) ? "" : colonColour(), 'm');
        return csi(params, 'm');
    }

    // An extended colour with ":" between its parts, the colour space given (empty) or left out.
    // Alone in its sequence: xterm misreads the parameters that come after one, and a colour
    // space that is not the first parameter.
    std::string colonColour() {
        static const char* const kForms[] = {":5:", ":2::", ":2:"};
        const std::string form = kForms[pick(3)];
        std::string s = std::string(pick(2) ? "38" : "48") + form + std::to_string(pick(256));
        if (form != ":5:")
            s += ":" + std::to_string(pick(256)) + ":" + std::to_string(pick(256));
        return s;
    }

    // A control in the middle of a sequence: most run at once and the sequence goes on, CAN and
    // SUB end it, and ESC starts a new one.
    std::string interrupted() {
        static const char* const kControls[] = {"\b", "\r", "\v", "\t", "\x18", "\x1a", "\x1b"};
        static const char kFinals[] = "ABCDH";
        return "\x1b[" + std::to_string(between(1, 5)) + kControls[pick(7)] + ";" +
               std::to_string(between(1, 9)) + kFinals[pick(5)];
    }

    std::string op() {
        struct Choice {
            int weight;
            std::string (Generator::*make)();
        };
        static const Choice kChoices[] = {
            {10, &Generator::text},       {4, &Generator::wide},      {8, &Generator::move},
            {6, &Generator::control},     {5, &Generator::edit},      {2, &Generator::region},
            {2, &Generator::tabs},        {3, &Generator::mode},      {2, &Generator::saveRestore},
            {1, &Generator::alternate},   {2, &Generator::repeat},    {1, &Generator::rare},
            {2, &Generator::charset},     {1, &Generator::combining}, {4, &Generator::sgr},
            {1, &Generator::interrupted},
        };
        int total = 0;
        for (const Choice& c : kChoices)
            total += c.weight;
        int r = pick(total);
        for (const Choice& c : kChoices) {
            if (r < c.weight)
                return (this->*c.make)();
            r -= c.weight;
        }
        return {};
    }

    std::string tabs() {
        switch (pick(3)) {
        case 0:
            return csi(pick(2) ? "3" : "", 'g');
        case 1:
            return csi(num(param(6)), 'I');
        default:
            // CBT comes right after a column move. In a pending wrap xterm moves the cursor back
            // but keeps the wrap pending, so the next character wraps from the middle of the
            // line; we drop the pending wrap, as every other cursor move does.
            return csi(std::to_string(between(1, m_cols)), 'G') + csi(num(param(6)), 'Z');
        }
    }

    // REP comes only right after text: xterm repeats a bogus character (an invalid code point)
    // when anything else came before, which is a fault of its own, not a behaviour to copy.
    std::string repeat() { return (pick(3) ? text() : wide()) + csi(num(param(m_cols)), 'b'); }

    // Screen alignment, soft and full reset. The soft reset comes after a CR: xterm saves the
    // pending wrap it finds into the reset saved cursor, so a later restore puts the cursor home
    // with a wrap pending and the next character lands on the second row. We do not copy that.
    // And it comes after SGR 22;29: xterm's soft reset leaves faint and crossed-out on (and saves
    // them as the saved cursor's), where it resets every other attribute.
    std::string rare() {
        static const char* const kOps[] = {"\x1b#8", "\r\x1b[22;29m\x1b[!p",
                                           "\x1b"
                                           "c"};
        return kOps[pick(3)];
    }

    std::mt19937_64 m_rng;
    int m_cols = 80;
    int m_rows = 24;
};

} // namespace

VtCase randomVtCase(std::uint64_t seed) {
    return Generator(seed).make(seed);
}

std::string joinOps(const std::vector<std::string>& ops) {
    std::string s;
    for (const std::string& op : ops)
        s += op;
    return s;
}

std::string describeOps(const std::vector<std::string>& ops) {
    static const char* const kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::string out;
    for (const std::string& op : ops) {
        const auto first = static_cast<unsigned char>(op[0]);
        if (first == 0x1b)
            out += "  ESC" + op.substr(1) + "\n";
        else if (first < 0x20)
            out +=
                std::string("  ") + kNames[first] + (op.size() > 1 ? " \"" + op.substr(1) + "\"" : "") + "\n";
        else
            out += "  \"" + op + "\"\n";
    }
    return out;
}

} // namespace otterterm::test
