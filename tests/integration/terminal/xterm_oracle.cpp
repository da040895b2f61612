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

// One printed row: xterm prints one character per cell, and U+FFFF for the right half of a wide
// character. That half is no character of the screen, but one left behind when its wide
// character was overwritten is a blank cell.
std::string rowText(const std::string& printed) {
    constexpr char32_t kRightHalf = 0xFFFF;
    std::string out;
    char32_t previous = 0;
    for (std::size_t i = 0; i < printed.size();) {
        const terminal::Utf8Lead lead = terminal::utf8Lead(static_cast<unsigned char>(printed[i]));
        char32_t cp = lead.need ? lead.bits : static_cast<unsigned char>(printed[i]);
        for (int k = 1; k <= lead.need && i + std::size_t(k) < printed.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(printed[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(lead.need) + 1;
        if (cp != kRightHalf)
            terminal::appendUtf8(out, cp);
        else if (previous == kRightHalf || terminal::charWidth(previous) != 2)
            out += ' ';
        previous = cp;
    }
    rtrim(out);
    return out;
}

// xterm prints every row followed by a newline.
std::vector<std::string> parsePrintedRows(const std::string& printed, int rows) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (int(out.size()) < rows && start < printed.size()) {
        std::size_t end = printed.find('\n', start);
        if (end == std::string::npos)
            end = printed.size();
        out.push_back(rowText(printed.substr(start, end - start)));
        start = end + 1;
    }
    out.resize(std::size_t(rows));
    return out;
}

} // namespace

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
                                           "XTerm*printerExtent: true", "-xrm", "XTerm*printAttributes: 0",
                                           // xterm's own character width table rather than the C library's.
                                           "-xrm", "XTerm*mkWidth: true",
                                           // Combining marks kept as sent: composing them into one
                                           // code point is how xterm picks glyphs, not what the
                                           // screen holds.
                                           "-xrm", "XTerm*precompose: false", "-e", m_feeder,
                                           (dir / "stream").string(), (dir / "cursor").string()};
    const pid_t pid = spawn(args, environmentWith({"LANG=C.UTF-8"}), (dir / "xterm.log").string());
    const bool ok = waitFor(pid, std::chrono::seconds(30));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (ok && !std::filesystem::exists(screenFile) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ScreenShot shot;
    const bool printed = std::filesystem::exists(screenFile);
    if (printed) {
        shot.rows = parsePrintedRows(readFile(screenFile), rows);
        const std::string report = readFile(dir / "cursor");
        const std::size_t open = report.find('['), close = report.find('R');
        if (open != std::string::npos && close != std::string::npos && close > open)
            shot.cursor = report.substr(open + 1, close - open - 1);
    }
    const std::string log = readFile(dir / "xterm.log");
    std::filesystem::remove_all(dir);
    if (!ok || !printed || shot.cursor.empty())
        throw std::runtime_error("xterm gave no screen" + (log.empty() ? std::string() : ": " + log));
    return shot;
}

} // namespace otterterm::test
