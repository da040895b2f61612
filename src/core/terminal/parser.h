#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace otterterm::terminal {

// Parameters of one control sequence. A value of -1 means the parameter was left out.
struct CsiParams {
    static constexpr int kMax = 32;
    int values[kMax];
    std::uint32_t subMask = 0; // bit i: parameter i followed a ':' (a sub-parameter of the one before)
    int count = 0;
    char prefix = 0;       // private marker: '?', '>', '<', '=' or 0
    char intermediate = 0; // the last intermediate byte (' ', '!', '$', ...) or 0

    int get(int i, int fallback) const { return i < count && values[i] > 0 ? values[i] : fallback; }
    int raw(int i) const { return i < count ? values[i] : -1; }
    bool isSub(int i) const { return i < count && (subMask >> i) & 1u; }
};

// What the parser saw; the terminal state implements it. The parser knows nothing about screens.
class ParserHandler {
public:
    virtual ~ParserHandler() = default;
    // A run of printable ASCII (0x20..0x7E) in the ground state.
    virtual void printAscii(const char* text, std::size_t length) = 0;
    // One printable code point outside ASCII (invalid UTF-8 arrives as U+FFFD).
    virtual void print(char32_t cp) = 0;
    // A run of printable code points outside ASCII, in one call; utf8 holds them as they arrived.
    virtual void printRun(const char32_t* cps, std::size_t count, const char* utf8) {
        (void)utf8;
        for (std::size_t i = 0; i < count; ++i)
            print(cps[i]);
    }
    // A C0 control.
    virtual void execute(std::uint8_t control) = 0;
    virtual void escDispatch(char intermediate, char final) = 0;
    virtual void csiDispatch(const CsiParams& params, char final) = 0;
    // A complete OSC body (UTF-8); belTerminated tells the terminator so replies can match it.
    virtual void oscDispatch(std::string_view body, bool belTerminated) = 0;
    // A DCS string began; it is consumed up to its terminator and nothing of it is reported.
    virtual void dcsEntered() {}
};

// DEC/ANSI state machine (after Paul Williams' diagram) over UTF-8 text fed in chunks of any size.
// DCS, SOS, PM and APC strings are consumed and dropped. 8-bit C1 controls are ignored.
class Parser {
public:
    // Longest OSC body kept; anything longer is dropped whole. Three bytes per UTF-16 unit of the
    // output guard's cap, so whatever the guard lets through fits.
    static constexpr std::size_t kMaxOscBytes = 3 * 12582912;

    explicit Parser(ParserHandler& handler)
        : m_handler(handler) {}

    void feed(std::string_view data);
    void reset();

private:
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        OscString,
        DcsEntry,
        DcsPassthrough,
        IgnoreString,
    };

    void byte(std::uint8_t c);
    std::size_t fastCsi(const unsigned char* p, const unsigned char* end);
    void groundNonAscii(std::uint8_t c);
    void codepoint(char32_t cp);
    void anywhere(std::uint8_t c, bool& handled);
    void enterEscape();
    void clearCsi();
    void csiParamByte(std::uint8_t c);
    // Adds to the OSC body, or drops the whole body once it would pass kMaxOscBytes.
    void appendOsc(const char* text, std::size_t length);
    void endOsc(bool bel);

    ParserHandler& m_handler;
    State m_state = State::Ground;
    // UTF-8 decoding state of the ground state.
    char32_t m_cp = 0;
    int m_need = 0;
    std::uint8_t m_lower = 0x80;
    std::uint8_t m_upper = 0xBF;

    char m_escIntermediate = 0;
    CsiParams m_csi;
    bool m_csiFull = false; // more parameters than CsiParams holds: the rest are dropped
    std::string m_osc;
    bool m_oscOverflow = false;
};

} // namespace otterterm::terminal
