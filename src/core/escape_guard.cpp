#include "core/escape_guard.h"

#include "core/terminal/ascii_run.h"

#include <algorithm>
#include <cstring>

namespace otterterm {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;
constexpr unsigned char kDel = 0x7F;

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

EscapeGuard::EscapeGuard(std::size_t oscCap, std::function<void()> onOverflow)
    : m_cap(oscCap)
    , m_onOverflow(std::move(onOverflow)) {}

std::string EscapeGuard::filter(std::string_view text) {
    std::string out;
    filter(text, out);
    return out;
}

void EscapeGuard::oscByte(unsigned char c, std::string& out) {
    if (isContinuation(c)) {
        if (m_passContinuation)
            out.push_back(char(c));
        return;
    }
    // A four-byte sequence is a surrogate pair in UTF-16.
    m_oscLength += c >= 0xF0 ? 2 : 1;
    if (m_oscLength <= m_cap) {
        m_passContinuation = true;
        out.push_back(char(c));
        return;
    }
    m_passContinuation = false;
    if (!m_overflowed) {
        m_overflowed = true;
        out.push_back(kBel);
        if (m_onOverflow)
            m_onOverflow();
    }
}

void EscapeGuard::filter(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (m_state) {
        case GuardState::text: {
            const void* hit = std::memchr(text.data() + i, kEsc, n - i);
            std::size_t stop = hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : n;
            out.append(text.data() + i, stop - i);
            i = stop;
            if (i < n) {
                m_state = GuardState::esc;
                ++i;
            }
            continue;
        }
        case GuardState::esc:
            if (c == 'P') {
                // The ESC that ended an OSC goes with the DCS, so the terminal gets ST in its place
                // to close the OSC (text after the DCS would otherwise join the OSC's body).
                if (m_oscOpenInTerminal) {
                    out.push_back(kEsc);
                    out.push_back('\\');
                    m_oscOpenInTerminal = false;
                }
                m_state = GuardState::dcs;
            } else if (c == kEsc) {
                // The terminal drops an ESC that another ESC follows. Passing it on would leave
                // the terminal inside an escape that whatever follows a removed DCS completes.
            } else if ((c < 0x20 && c != kCan && c != kSub) || c == kDel) {
                // The terminal runs a control (and ignores DEL) inside an escape sequence and
                // goes on with it.
                out.push_back(char(c));
                ++i;
                continue;
            } else if (c == ']') {
                m_oscOpenInTerminal = false;
                out.push_back(kEsc);
                out.push_back(']');
                m_oscLength = 0;
                m_overflowed = false;
                m_passContinuation = true;
                m_state = GuardState::osc;
            } else {
                m_oscOpenInTerminal = false;
                out.push_back(kEsc);
                out.push_back(char(c));
                m_state = GuardState::text;
            }
            ++i;
            continue;
        case GuardState::osc:
            if (c == kCan || c == kSub) {
                // The terminal abandons the sequence here; so does the count.
                if (!m_overflowed)
                    out.push_back(char(c));
                m_state = GuardState::text;
            } else if (c == kBel) {
                if (!m_overflowed)
                    out.push_back(kBel);
                m_state = GuardState::text;
            } else if (c == kEsc) {
                m_state = GuardState::oscEsc;
            } else if (c < 0x80 && !m_overflowed && m_oscLength + 1 <= m_cap) {
                // Fast path over a run of ASCII body characters within the cap.
                const std::size_t room = m_cap - m_oscLength;
                const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
                std::size_t j = i + std::min(room, terminal::asciiRun(bytes + i, bytes + n));
                while (j < n && j - i < room) {
                    auto b = static_cast<unsigned char>(text[j]);
                    if (b >= 0x80 || b == kEsc || b == kBel || b == kCan || b == kSub)
                        break;
                    ++j;
                }
                out.append(text.data() + i, j - i);
                m_oscLength += j - i;
                m_passContinuation = true;
                i = j;
                continue;
            } else {
                oscByte(c, out);
            }
            ++i;
            continue;
        case GuardState::oscEsc:
            if (c == '\\') {
                if (!m_overflowed) {
                    out.push_back(kEsc);
                    out.push_back('\\');
                }
                m_state = GuardState::text;
                ++i;
            } else if (m_overflowed && c != ']' && c != 'P') {
                m_state = GuardState::text; // the ESC ends the dropping; the character is text
            } else {
                // The terminal ends the OSC at this ESC and reads a new sequence from it, so the
                // guard does too: an OSC or DCS starting here is counted or removed like any other.
                m_oscOpenInTerminal = !m_overflowed;
                m_state = GuardState::esc;
            }
            continue;
        case GuardState::dcs:
            if (c == kBel)
                m_state = GuardState::text;
            else if (c == kEsc)
                m_state = GuardState::dcsEsc;
            ++i;
            continue;
        case GuardState::dcsEsc:
            if (c == '\\')
                m_state = GuardState::text;
            else if (c != kEsc)
                m_state = GuardState::dcs;
            ++i;
            continue;
        }
    }
}

} // namespace otterterm
