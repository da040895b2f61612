// Operating system commands (OSC): the few handled here, the rest handed to the private hook.
#include "core/terminal/terminal.h"

namespace otterterm::terminal {

void Terminal::oscDispatch(std::string_view body, bool bel) {
    std::string_view code = body;
    std::vector<std::string_view> args;
    std::size_t semi = body.find(';');
    if (semi != std::string_view::npos) {
        code = body.substr(0, semi);
        std::string_view rest = body.substr(semi + 1);
        while (true) {
            std::size_t next = rest.find(';');
            args.push_back(rest.substr(0, next));
            if (next == std::string_view::npos)
                break;
            rest.remove_prefix(next + 1);
        }
    }
    if (code == "0" || code == "1" || code == "2")
        return; // titles are not shown
    if (code == "52")
        return; // the remote side does not get to write the clipboard
    if (code == "10" || code == "11") {
        // OSC 10;?;? asks for foreground then background.
        int c = code == "10" ? 10 : 11;
        for (std::string_view a : args) {
            if (c > 11)
                break;
            if (a == "?")
                reportColor(c, bel);
            ++c;
        }
        return;
    }
    if (onPrivateOsc)
        onPrivateOsc(code, args);
}

} // namespace otterterm::terminal
