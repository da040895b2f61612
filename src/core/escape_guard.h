#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace otterterm {

// Filters remote output before the terminal sees it: removes DCS strings whole, passes OSC
// sequences but cuts a body longer than the cap (closing it with BEL and dropping the rest), and
// passes everything else. An OSC ends where the terminal ends it: at BEL, at CAN or SUB, or at an
// ESC, which then starts a new sequence (so ESC ] or ESC P right after a body is a new OSC or DCS;
// when that DCS is removed, ST takes its place so the terminal's OSC ends there too). An ESC that
// another ESC follows is dropped, as the terminal drops it.
// Works on UTF-8 text; the cap counts UTF-16 code units, so a character outside the BMP counts
// two. Nothing but the state and two counters is kept between calls.
class EscapeGuard {
public:
    static constexpr std::size_t kDefaultOscCap = 12 * 1048576;

    explicit EscapeGuard(std::size_t oscCap = kDefaultOscCap, std::function<void()> onOverflow = {});

    std::string filter(std::string_view text);
    void filter(std::string_view text, std::string& out);

private:
    enum class GuardState { text, esc, osc, oscEsc, dcs, dcsEsc };

    void oscByte(unsigned char c, std::string& out);

    std::size_t m_cap;
    std::function<void()> m_onOverflow;
    GuardState m_state = GuardState::text;
    std::size_t m_oscLength = 0;
    bool m_overflowed = false;
    // Continuation bytes of a multi-byte character follow the fate of its first byte.
    bool m_passContinuation = true;
    // An ESC ended an OSC, and the terminal has not seen that ESC yet.
    bool m_oscOpenInTerminal = false;
};

} // namespace otterterm
