#include "core/terminal/parser.h"

#include "core/terminal/ascii_run.h"
#include "core/terminal/utf8.h"

#include <bit>
#include <cstring>

namespace otterterm::terminal {
namespace {

// The bytes of w as read from memory, first byte lowest.
std::uint32_t littleEndian(std::uint32_t w) {
    if constexpr (std::endian::native == std::endian::big)
        return __builtin_bswap32(w);
    return w;
}

// Decodes whole, valid multi-byte UTF-8 characters from p into out (at most max of them) and stops
// at anything else: ASCII, a byte that cannot start one, a split or malformed sequence, a C1
// control (U+0080..U+009F, dropped by the byte-wise path). So the bytes read are exactly the
// characters' UTF-8. The rules of utf8Lead, spelled out per length and checked on four bytes at a
// time with masks instead of a branch per byte: this is the hot path for non-ASCII text.
std::size_t decodeRun(const unsigned char*& p, const unsigned char* end, char32_t* out, std::size_t max) {
    std::size_t n = 0;
    while (n < max && p < end) {
        // Near the end the missing bytes read as zeros, which no continuation byte matches.
        std::uint32_t w = 0;
        if (end - p >= 4) {
            std::memcpy(&w, p, 4);
            w = littleEndian(w);
        } else {
            for (int i = 0; i < end - p; ++i)
                w |= std::uint32_t(p[i]) << (8 * i);
        }
        if ((w & 0xC0C0F0u) == 0x8080E0u) {
            const char32_t cp = ((w & 0x0Fu) << 12) | ((w & 0x3F00u) >> 2) | ((w & 0x3F0000u) >> 16);
            // Overlong forms and surrogates.
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                break;
            out[n++] = cp;
            p += 3;
        } else if ((w & 0xC0C0C0F8u) == 0x808080F0u) {
            const char32_t cp = ((w & 0x07u) << 18) | ((w & 0x3F00u) << 4) | ((w & 0x3F0000u) >> 10) |
                                ((w & 0x3F000000u) >> 24);
            // Overlong forms and values past U+10FFFF.
            if (cp < 0x10000 || cp > 0x10FFFF)
                break;
            out[n++] = cp;
            p += 4;
        } else if ((w & 0xC0E0u) == 0x80C0u) {
            const char32_t cp = ((w & 0x1Fu) << 6) | ((w & 0x3F00u) >> 8);
            // Overlong forms and C1 controls.
            if (cp < 0xA0)
                break;
            out[n++] = cp;
            p += 2;
        } else {
            break;
        }
    }
    return n;
}

// The value of the decimal digits at p, up to four of them, with their count in n; -1 when p holds
// no digit. Four bytes must be readable. All at once, without a branch per digit: parameter lengths
// vary, and a loop over them mispredicts its end about once per parameter.
int leadingDigits(const unsigned char* p, int& n) {
    const std::uint32_t word = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                               (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    // Byte i of x is the digit's value when p[i] is a digit; a borrow only spoils bytes after the first
    // that is not one, and the first such byte gets its top bit set here, in x or in x + 0x76.
    const std::uint32_t x = word - 0x30303030u;
    const std::uint32_t notDigit = (x | (x + 0x76767676u)) & 0x80808080u;
    n = notDigit ? std::countr_zero(notDigit) / 8 : 4;
    if (n == 0)
        return -1;
    // The digits moved into the top n bytes, then combined in pairs twice (the lower byte of a pair
    // holds the more significant digit).
    std::uint32_t v = (x & 0x0F0F0F0Fu) << (8 * (4 - n));
    v = (v * 10 + (v >> 8)) & 0x00FF00FFu;
    return int((v * 100 + (v >> 16)) & 0xFFFFu);
}

} // namespace

void Parser::reset() {
    m_state = State::Ground;
    m_need = 0;
    m_osc.clear();
    m_oscOverflow = false;
    clearCsi();
}

void Parser::feed(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const auto* end = p + data.size();
    while (p < end) {
        if (m_state == State::Ground && m_need == 0) {
            std::size_t n = asciiRun(p, end);
            if (n) {
                m_handler.printAscii(reinterpret_cast<const char*>(p), n);
                p += n;
                continue;
            }
            // CR, LF and the other C0 controls that do not change the parser's state.
            if (*p < 0x20 && *p != 0x1B && *p != 0x18 && *p != 0x1A) {
                m_handler.execute(*p++);
                continue;
            }
            if (*p >= 0xC2) {
                // Decode a run of whole, printable multi-byte characters and hand it over at once.
                char32_t run[256];
                const unsigned char* const utf8 = p;
                const std::size_t n = decodeRun(p, end, run, 256);
                if (n)
                    m_handler.printRun(run, n, reinterpret_cast<const char*>(utf8));
                if (n || (p < end && *p < 0xC2))
                    continue;
                if (p == end)
                    break;
            } else if (*p == 0x1B) {
                std::size_t used = fastCsi(p, end);
                if (used) {
                    p += used;
                    continue;
                }
            }
        } else if (m_state == State::OscString) {
            // Bulk-append the body up to the next control byte.
            const unsigned char* s = p;
            p += asciiRun(p, end);
            while (p < end && *p >= 0x20 && *p != 0x7F)
                ++p;
            if (p > s) {
                appendOsc(reinterpret_cast<const char*>(s), std::size_t(p - s));
                continue;
            }
        }
        byte(*p++);
    }
}

// A complete, plain CSI sequence (parameters, at most one intermediate, final byte) in one go;
// 0 when it is split, holds controls, or is otherwise unusual: the state machine takes it then.
std::size_t Parser::fastCsi(const unsigned char* p, const unsigned char* end) {
    if (end - p < 3 || p[1] != '[')
        return 0;
    const unsigned char* q = p + 2;
    char prefix = 0;
    if (*q >= 0x3C && *q <= 0x3F)
        prefix = char(*q++);
    int count = 0;
    std::uint32_t sub = 0;
    if (q < end && (unsigned(*q - '0') < 10u || *q == ';' || *q == ':')) {
        // One parameter per round: its digits (maybe none), then a separator or the end.
        for (;;) {
            int v = -1;
            int n = 4;
            if (end - q >= 4) {
                v = leadingDigits(q, n);
                q += n;
            }
            // Past four digits, and near the end of the data.
            if (n == 4)
                for (unsigned d; q < end && (d = unsigned(*q - '0')) < 10u; ++q)
                    v = v < 0 ? int(d) : v > 99999 ? v : v * 10 + int(d);
            m_csi.values[count++] = v;
            if (q == end)
                return 0;
            const unsigned char separator = *q;
            if (separator != ';' && separator != ':')
                break;
            if (count + 1 > CsiParams::kMax)
                return 0; // let the state machine deal with overlong lists
            if (separator == ':')
                sub |= 1u << count;
            ++q;
        }
    }
    if (q == end)
        return 0;
    m_csi.count = count;
    m_csi.subMask = sub;
    m_csi.prefix = prefix;
    m_csi.intermediate = 0;
    unsigned char c = *q;
    if (c >= 0x20 && c < 0x30) {
        m_csi.intermediate = char(c);
        if (++q == end)
            return 0;
        c = *q;
    }
    if (c < 0x40 || c >= 0x7F)
        return 0;
    m_handler.csiDispatch(m_csi, char(c));
    return std::size_t(q + 1 - p);
}

void Parser::enterEscape() {
    m_state = State::Escape;
    m_escIntermediate = 0;
}

void Parser::clearCsi() {
    m_csi.count = 0;
    m_csi.subMask = 0;
    m_csi.prefix = 0;
    m_csi.intermediate = 0;
    m_csiFull = false;
}

void Parser::appendOsc(const char* text, std::size_t length) {
    if (m_oscOverflow)
        return;
    if (m_osc.size() + length > kMaxOscBytes) {
        m_oscOverflow = true;
        std::string().swap(m_osc);
    } else {
        m_osc.append(text, length);
    }
}

void Parser::endOsc(bool bel) {
    // The body leaves the parser first: a handler that writes to the terminal again must not
    // change the text its arguments point into.
    std::string body;
    body.swap(m_osc);
    const bool overflow = m_oscOverflow;
    m_oscOverflow = false;
    m_state = State::Ground;
    if (!overflow)
        m_handler.oscDispatch(body, bel);
    if (body.capacity() <= 4096) {
        body.clear();
        if (m_osc.empty())
            m_osc.swap(body); // keep the small buffer for the next sequence
    }
}

// Transitions that apply in every state except inside a UTF-8 sequence.
void Parser::anywhere(std::uint8_t c, bool& handled) {
    handled = true;
    if (c == 0x1B) {
        if (m_state == State::OscString)
            endOsc(false);
        enterEscape();
    } else if (c == 0x18 || c == 0x1A) {
        if (m_state == State::OscString) {
            m_osc.clear();
            m_oscOverflow = false;
        }
        m_state = State::Ground;
    } else {
        handled = false;
    }
}

void Parser::codepoint(char32_t cp) {
    if (cp >= 0x80 && cp < 0xA0)
        return; // 8-bit C1 controls are not acted on in UTF-8 text
    m_handler.print(cp);
}

void Parser::groundNonAscii(std::uint8_t c) {
    if (m_need == 0) {
        const Utf8Lead lead = utf8Lead(c);
        if (lead.need == 0) {
            codepoint(0xFFFD);
            return;
        }
        m_need = lead.need;
        m_cp = lead.bits;
        m_lower = lead.lower;
        m_upper = lead.upper;
        return;
    }
    if (c < m_lower || c > m_upper) {
        // Truncated sequence: report it, then look at this byte afresh.
        m_need = 0;
        m_lower = 0x80;
        m_upper = 0xBF;
        codepoint(0xFFFD);
        byte(c);
        return;
    }
    m_lower = 0x80;
    m_upper = 0xBF;
    m_cp = (m_cp << 6) | (c & 0x3F);
    if (--m_need == 0)
        codepoint(m_cp);
}

void Parser::csiParamByte(std::uint8_t c) {
    if (m_csi.count == 0) {
        m_csi.count = 1;
        m_csi.values[0] = -1;
    }
    if (c >= '0' && c <= '9') {
        if (m_csiFull)
            return; // a parameter past the limit: ignored
        int& v = m_csi.values[m_csi.count - 1];
        v = v < 0 ? c - '0' : (v > 99999 ? v : v * 10 + (c - '0'));
        return;
    }
    // ';' or ':' ends a parameter.
    if (m_csi.count < CsiParams::kMax) {
        m_csi.values[m_csi.count] = -1;
        if (c == ':')
            m_csi.subMask |= 1u << m_csi.count;
        ++m_csi.count;
    } else {
        m_csiFull = true;
    }
}

void Parser::byte(std::uint8_t c) {
    if (m_state == State::Ground && m_need > 0) {
        groundNonAscii(c);
        return;
    }
    bool handled;
    anywhere(c, handled);
    if (handled)
        return;

    switch (m_state) {
    case State::Ground:
        if (c < 0x20)
            m_handler.execute(c);
        else if (c < 0x7F) {
            char ch = char(c);
            m_handler.printAscii(&ch, 1);
        } else if (c >= 0x80)
            groundNonAscii(c);
        return;
    case State::Escape:
        if (c < 0x20)
            m_handler.execute(c);
        else if (c < 0x30) {
            m_escIntermediate = char(c);
            m_state = State::EscapeIntermediate;
        } else if (c == '[') {
            clearCsi();
            m_state = State::CsiEntry;
        } else if (c == ']') {
            m_osc.clear();
            m_oscOverflow = false;
            m_state = State::OscString;
        } else if (c == 'P') {
            m_state = State::DcsEntry;
            m_handler.dcsEntered();
        } else if (c == 'X' || c == '^' || c == '_') {
            m_state = State::IgnoreString;
        } else if (c < 0x7F) {
            m_state = State::Ground;
            m_handler.escDispatch(0, char(c));
        } else if (c >= 0x80) {
            m_state = State::Ground;
        }
        return;
    case State::EscapeIntermediate:
        if (c < 0x20)
            m_handler.execute(c);
        else if (c < 0x30)
            m_escIntermediate = char(c);
        else if (c < 0x7F) {
            m_state = State::Ground;
            m_handler.escDispatch(m_escIntermediate, char(c));
        } else if (c >= 0x80)
            m_state = State::Ground;
        return;
    case State::CsiEntry:
    case State::CsiParam:
    case State::CsiIntermediate:
        if (c < 0x20) {
            m_handler.execute(c);
        } else if (c < 0x30) {
            m_csi.intermediate = char(c);
            m_state = State::CsiIntermediate;
        } else if (c < 0x40) {
            if (m_state == State::CsiIntermediate) {
                m_state = State::CsiIgnore;
            } else if (c >= 0x3C) {
                // A private marker counts only as the first byte.
                if (m_state == State::CsiEntry) {
                    m_csi.prefix = char(c);
                    m_state = State::CsiParam;
                } else {
                    m_state = State::CsiIgnore;
                }
            } else {
                csiParamByte(c);
                m_state = State::CsiParam;
            }
        } else if (c < 0x7F) {
            m_state = State::Ground;
            m_handler.csiDispatch(m_csi, char(c));
        } else if (c >= 0x80) {
            m_state = State::CsiIgnore;
        }
        return;
    case State::CsiIgnore:
        if (c < 0x20)
            m_handler.execute(c);
        else if (c >= 0x40 && c < 0x7F)
            m_state = State::Ground;
        return;
    case State::OscString:
        if (c == 0x07) {
            endOsc(true);
        } else if (c >= 0x20 && c != 0x7F) {
            const char ch = char(c);
            appendOsc(&ch, 1);
        }
        return;
    case State::DcsEntry:
        // Parameters and intermediates are not used: everything up to the terminator is dropped.
        if (c >= 0x40 && c < 0x7F)
            m_state = State::DcsPassthrough;
        return;
    case State::DcsPassthrough:
    case State::IgnoreString:
        return;
    }
}

} // namespace otterterm::terminal
