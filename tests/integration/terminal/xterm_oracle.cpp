#include "xterm_oracle.h"

#include "core/terminal/char_width.h"
#include "core/terminal/utf8.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace otterterm::test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts a program with stdin from /dev/null and stdout and stderr into `log` (or /dev/null);
// `fd3`, when given, becomes the program's descriptor 3.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log = "/dev/null", int fd3 = -1) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (fd3 >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
    return pid;
}

// Waits for the process to end; kills it when it takes longer than the timeout.
bool waitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "LANG" && name.rfind("LC_", 0) != 0)
            env.push_back(entry);
    }
    env.insert(env.end(), overrides.begin(), overrides.end());
    return env;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void rtrim(std::string& s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
}

std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == by)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// The colour of a printed "38:5:n" or "38:2::r:g:b" (or 48), from its parts.
std::string extendedColour(const std::vector<std::string>& parts) {
    char hex[8];
    if (parts.size() >= 3 && parts[1] == "5") {
        // After a screen alignment test xterm has lost the mark of a direct colour and prints
        // its value as an index.
        const long value = std::atol(parts[2].c_str());
        if (value <= 255)
            return parts[2];
        std::snprintf(hex, sizeof hex, "#%06lx", value & 0xFFFFFF);
        return hex;
    }
    if (parts.size() >= 6 && parts[1] == "2") {
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", std::atoi(parts[3].c_str()),
                      std::atoi(parts[4].c_str()), std::atoi(parts[5].c_str()));
        return hex;
    }
    return "?" + parts[0];
}

// xterm prints the whole look before every change, starting from 0 ("ESC[0;1;31m").
CellLook printedLook(const std::string& params) {
    CellLook look;
    bool single = false;
    bool dbl = false;
    for (const std::string& param : split(params, ';')) {
        const std::vector<std::string> parts = split(param, ':');
        const int v = std::atoi(parts[0].c_str());
        if (v == 38 || v == 48)
            (v == 38 ? look.fg : look.bg) = extendedColour(parts);
        else if (v >= 30 && v <= 37)
            look.fg = std::to_string(v - 30);
        else if (v >= 90 && v <= 97)
            look.fg = std::to_string(v - 90 + 8);
        else if (v >= 40 && v <= 47)
            look.bg = std::to_string(v - 40);
        else if (v >= 100 && v <= 107)
            look.bg = std::to_string(v - 100 + 8);
        else if (v == 1)
            look.bold = true;
        else if (v == 2)
            look.faint = true;
        else if (v == 3)
            look.italic = true;
        else if (v == 4)
            single = true;
        else if (v == 21)
            dbl = true;
        else if (v == 5)
            look.blink = true;
        else if (v == 7)
            look.inverse = true;
        else if (v == 9)
            look.strike = true;
    }
    look.underline = dbl ? 2 : single ? 1 : 0;
    return look;
}

struct PrintedRow {
    std::string text;
    std::string looks;
};

// One printed row: xterm prints one character per cell, and U+FFFF for the right half of a wide
// character. That half is no character of the screen, but one left behind when its wide
// character was overwritten is a blank cell. A row starts with its line size (ESC # 5), and
// each change of look comes as an SGR sequence. Almost: xterm compares each cell's attributes
// with none rather than with the cell before, so it prints an SGR before every cell that has
// attributes or colours, and none before a plain cell that follows one.
PrintedRow parsePrintedRow(const std::string& printed) {
    constexpr char32_t kRightHalf = 0xFFFF;
    PrintedRow row;
    RowLooks looks;
    CellLook look;
    bool lookPrinted = false;
    char32_t previous = 0;
    for (std::size_t i = 0; i < printed.size();) {
        if (printed[i] == '\x1b') {
            if (printed.compare(i, 2, "\x1b#") == 0) {
                i += 3;
            } else {
                const std::size_t end = printed.find('m', i);
                look = printedLook(printed.substr(i + 2, end - i - 2));
                lookPrinted = true;
                i = end == std::string::npos ? printed.size() : end + 1;
            }
            continue;
        }
        if (printed[i] == '\r') {
            ++i;
            continue;
        }
        const terminal::Utf8Lead lead = terminal::utf8Lead(static_cast<unsigned char>(printed[i]));
        char32_t cp = lead.need ? lead.bits : static_cast<unsigned char>(printed[i]);
        for (int k = 1; k <= lead.need && i + std::size_t(k) < printed.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(printed[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(lead.need) + 1;
        if (terminal::charWidth(cp) != 0 || cp == kRightHalf) {
            if (!lookPrinted)
                look = {};
            lookPrinted = false;
        }
        std::string character;
        if (cp != kRightHalf)
            terminal::appendUtf8(character, cp);
        else if (previous == kRightHalf || terminal::charWidth(previous) != 2)
            character = " ";
        row.text += character;
        if (terminal::charWidth(cp) == 0 && cp != kRightHalf)
            looks.addMark(character);
        else if (!character.empty() && character != " ")
            looks.add(character, look);
        previous = cp;
    }
    rtrim(row.text);
    row.looks = looks.text();
    return row;
}

} // namespace

void RowLooks::add(const std::string& character, const CellLook& look) {
    std::string key;
    auto flag = [&key](bool on, const char* name) {
        if (on)
            key += std::string(key.empty() ? "" : ";") + name;
    };
    flag(look.bold, "bold");
    flag(look.faint, "faint");
    flag(look.italic, "italic");
    flag(look.underline == 1, "underline");
    flag(look.underline == 2, "double-underline");
    flag(look.blink, "blink");
    flag(look.inverse, "inverse");
    flag(look.strike, "strike");
    flag(!look.fg.empty(), ("fg=" + look.fg).c_str());
    flag(!look.bg.empty(), ("bg=" + look.bg).c_str());
    if (key != m_lastKey)
        m_text += "[" + key + "]";
    m_lastKey = key;
    m_text += character;
}

XvfbDisplay::XvfbDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                   // Without this the server resets whenever its last client leaves, and an xterm
                   // connecting during the reset fails.
                   "-noreset"},
                  environmentWith({}), "/dev/null", fds[1]);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        throw std::runtime_error("Xvfb did not start");
    }
    m_name = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
}

XtermOracle::XtermOracle(std::string feeder, std::string display, std::string workDir)
    : m_feeder(std::move(feeder))
    , m_display(std::move(display))
    , m_workDir(std::move(workDir)) {}

ScreenShot XtermOracle::run(int cols, int rows, const std::string& bytes) const {
    std::string dirTemplate = m_workDir + "/run-XXXXXX";
    if (!mkdtemp(dirTemplate.data()))
        throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path dir = dirTemplate;
    std::ofstream(dir / "stream", std::ios::binary) << bytes;
    const std::string screenFile = (dir / "screen").string();
    // The printer command writes to a side file and renames it, so a complete screen appears at once.
    const std::string printer = "cat > " + screenFile + ".part && mv " + screenFile + ".part " + screenFile;
    const std::vector<std::string> args = {"xterm", "-display", m_display, "-geometry",
                                           std::to_string(cols) + "x" + std::to_string(rows) + "+0+0", "-u8",
                                           "-ut", "+sb", "-xrm", "XTerm*printerCommand: " + printer, "-xrm",
                                           "XTerm*printerExtent: true", "-xrm", "XTerm*printAttributes: 2",
                                           // xterm's own character width table rather than the C library's.
                                           "-xrm", "XTerm*mkWidth: true",
                                           // Combining marks kept as sent: composing them into one
                                           // code point is how xterm picks glyphs, not what the
                                           // screen holds.
                                           "-xrm", "XTerm*precompose: false",
                                           // Bold text in the colours it was given: with bold
                                           // colours xterm brightens them, and its print-out
                                           // then shows numbers no program sent.
                                           "-xrm", "XTerm*boldColors: false", "-e", m_feeder,
                                           (dir / "stream").string(), (dir / "cursor").string()};
    const pid_t pid = spawn(args, environmentWith({"LANG=C.UTF-8"}), (dir / "xterm.log").string());
    // Limits for a hung xterm, far above what a loaded machine needs.
    const bool ok = waitFor(pid, std::chrono::seconds(150));
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (ok && !std::filesystem::exists(screenFile) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ScreenShot shot;
    const bool printed = std::filesystem::exists(screenFile);
    if (printed) {
        // xterm prints every row followed by a newline.
        const std::vector<std::string> lines = split(readFile(screenFile), '\n');
        for (int y = 0; y < rows; ++y) {
            const PrintedRow row =
                parsePrintedRow(std::size_t(y) < lines.size() ? lines[std::size_t(y)] : "");
            shot.rows.push_back(row.text);
            shot.looks.push_back(row.looks);
        }
        const std::string report = readFile(dir / "cursor");
        const std::size_t open = report.find('['), close = report.find('R');
        if (open != std::string::npos && close != std::string::npos && close > open)
            shot.cursor = report.substr(open + 1, close - open - 1);
        // Above the scroll region in origin mode (after a restore) xterm reports a row below 1,
        // wrapped around 16 bits (65521 for -15); we report the region's first row.
        if (const int row = std::atoi(shot.cursor.c_str()); row == 0 || row > 32767)
            shot.cursor = "1" + shot.cursor.substr(shot.cursor.find(';'));
    }
    const std::string log = readFile(dir / "xterm.log");
    std::filesystem::remove_all(dir);
    if (!ok || !printed || shot.cursor.empty())
        throw std::runtime_error("xterm gave no screen" + (log.empty() ? std::string() : ": " + log));
    return shot;
}

} // namespace otterterm::test
