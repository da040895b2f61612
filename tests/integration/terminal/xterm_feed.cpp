// Runs inside xterm: puts the pty in raw mode (so "\n" stays a bare line feed), writes a recorded
// stream, asks for the cursor position, then has xterm print its screen (MC) and waits until it
// has answered a status report sent after the print, which it handles only once the print is done.
// Usage: ot-xterm-feed STREAM_FILE CURSOR_FILE
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace {

bool writeAll(std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, data.data(), data.size());
        if (n <= 0)
            return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

// Reads the terminal's reply up to and including `final`; empty after 60 s without it (only a
// hung xterm takes that long, a loaded machine can take seconds).
std::string readReply(char final) {
    std::string reply;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    char c;
    while (poll(&p, 1, 60000) > 0 && ::read(STDIN_FILENO, &c, 1) == 1) {
        reply += c;
        if (c == final)
            return reply;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream stream;
    stream << in.rdbuf();
    termios tio{};
    if (tcgetattr(STDIN_FILENO, &tio) != 0)
        return 1;
    cfmakeraw(&tio);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &tio) != 0)
        return 1;
    if (!writeAll(stream.str()) || !writeAll("\x1b[6n"))
        return 1;
    const std::string cursor = readReply('R');
    if (cursor.empty() || !writeAll("\x1b[i\x1b[5n") || readReply('n').empty())
        return 1;
    std::ofstream(argv[2], std::ios::binary) << cursor;
    return 0;
}
