// Parser and screen over arbitrary bytes with resizes in between. Checks that the cursor stays on
// the screen, that wide characters keep their two halves together, and that every read-back path
// works on whatever state results.
#include "core/terminal/terminal.h"
#include "core/utf8_decoder.h"
#include "screen_checks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ot = otterterm::terminal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    ot::Terminal t(1 + data[0] % 100, 1 + data[1] % 40, data[2] % 50);
    std::string replies;
    t.onInput = [&](std::string_view s) { replies.append(s); };
    t.onPrivateOsc = [&](std::string_view code, const std::vector<std::string_view>& args) {
        replies.append(code);
        for (auto a : args)
            replies.append(a);
    };
    otterterm::Utf8StreamDecoder decoder;
    std::size_t i = 3;
    while (i < size) {
        // 0xFE n m: resize; otherwise a chunk whose length is the next byte.
        if (data[i] == 0xFE && i + 2 < size) {
            t.resize(data[i + 1] % 120, data[i + 2] % 50);
            i += 3;
        } else {
            std::size_t len = std::min<std::size_t>(size - i, 1 + data[i] % 64);
            t.write(decoder.decode(std::string_view(reinterpret_cast<const char*>(data + i), len)));
            i += len;
        }
        otterterm::fuzz::checkScreen(t);
    }
    (void)t.bufferText();
    (void)t.screenText();
    (void)t.textBetween(-t.historySize() - 1, data[0] % 7, t.rows(), data[1] % 9);
    t.paste("x\ny\x1b[201~");
    t.sendKey(ot::Key::Up, data[2] % 8);
    t.sendMouse(ot::MouseButton::Left, ot::MouseEvent::Motion, data[0], data[1], data[2] % 8);
    return 0;
}
