#include "sshd_fixture.h"

#include "core/ssh/key_text.h"
#include "loopback.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace otterterm::test {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {

void writeFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

bool canConnect(int port) {
    const int s = connectTo(port);
    if (s >= 0)
        ::close(s);
    return s >= 0;
}

pid_t spawn(const std::vector<std::string>& argv, const std::string& inPath, const std::string& outPath,
            bool ownGroup) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ownGroup) {
            ::setpgid(0, 0);
            // A test process that dies (crash, timeout) takes its server with it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        }
        const int in = ::open(inPath.c_str(), O_RDONLY);
        ::dup2(in, 0);
        if (!outPath.empty()) {
            const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    if (ownGroup && pid > 0)
        ::setpgid(pid, pid);
    return pid;
}

// The server's connection processes start their own sessions (setsid), so a process group does
// not reach them: collect the whole tree below the server from /proc.
std::vector<pid_t> processTree(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parentOf;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = readFile(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream in(stat.substr(close + 2));
        char state;
        pid_t ppid = 0;
        in >> state >> ppid;
        parentOf.emplace_back(static_cast<pid_t>(std::stoi(name)), ppid);
    }
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, ppid] : parentOf) {
            if (ppid == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

void signalTree(pid_t root, int sig) {
    for (pid_t pid : processTree(root))
        ::kill(pid, sig);
}

} // namespace

pid_t startProcess(const std::vector<std::string>& argv, const std::string& outPath) {
    return spawn(argv, "/dev/null", outPath, true);
}

int runProgram(const std::vector<std::string>& argv, const std::string& outPath, const std::string& inPath) {
    const pid_t pid =
        spawn(argv, inPath.empty() ? "/dev/null" : inPath, outPath.empty() ? "/dev/null" : outPath, false);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TestUser::ensure(std::string* why) {
    // The account and its password are set up by the tests themselves, which needs root.
    if (::geteuid() != 0) {
        if (why)
            *why = std::string("logins as the test account ") + kName + " need the tests to run as root";
        return false;
    }
    if (::getpwnam(kName) == nullptr)
        runProgram({"useradd", "--create-home", "--shell", "/bin/bash", kName});
    if (::getpwnam(kName) == nullptr) {
        if (why)
            *why = "could not create the test account";
        return false;
    }
    // Cheap and idempotent: keeps the password in step with the one this machine's tests use.
    TempDir tmp;
    writeFile(tmp.path() + "/pw", std::string(kName) + ":" + password() + "\n", 0600);
    runProgram({"chpasswd"}, {}, tmp.path() + "/pw");
    return true;
}

std::string TestUser::password() {
    static const std::string value = [] {
        const std::string dir = "/var/lib/otterterm-test";
        const std::string path = dir + "/password";
        ::mkdir(dir.c_str(), 0700);
        std::string text;
        if (std::ifstream in(path); in && std::getline(in, text) && !text.empty())
            return text;
        unsigned char bytes[18];
        std::ifstream random("/dev/urandom", std::ios::binary);
        random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
        static const char digits[] = "0123456789abcdef";
        for (unsigned char b : bytes) {
            text.push_back(digits[b >> 4]);
            text.push_back(digits[b & 15]);
        }
        // Parallel test processes race here: the first file written wins and all read it back.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
        std::ifstream in(path);
        std::getline(in, text);
        return text;
    }();
    return value;
}

std::string TestUser::home() {
    const passwd* pw = ::getpwnam(kName);
    return pw ? pw->pw_dir : std::string();
}

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "otterterm-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string fingerprintOfPublicKeyLine(const std::string& line) {
    std::istringstream in(line);
    std::string type, b64;
    in >> type >> b64;
    const auto blob = ssh::decodeBase64(b64);
    return blob ? ssh::sha256Fingerprint(*blob) : std::string();
}

KeyPair generateKey(const std::string& dir, const std::string& name, const std::string& type,
                    const std::string& passphrase, KeyFormat format) {
    KeyPair key;
    key.privateKeyPath = dir + "/" + name;
    fs::remove(key.privateKeyPath);
    fs::remove(key.privateKeyPath + ".pub");
    std::vector<std::string> argv = {
        "ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", "otterterm-test", "-f", key.privateKeyPath};
    if (type == "rsa") {
        argv.push_back("-b");
        argv.push_back("2048");
    }
    if (format != KeyFormat::OpenSsh) {
        argv.push_back("-m");
        argv.push_back(format == KeyFormat::Pem ? "PEM" : "PKCS8");
    }
    if (runProgram(argv) != 0)
        throw std::runtime_error("ssh-keygen failed for " + name);
    key.privateKey = readFile(key.privateKeyPath);
    key.publicKeyLine = readFile(key.privateKeyPath + ".pub");
    while (!key.publicKeyLine.empty() && key.publicKeyLine.back() == '\n')
        key.publicKeyLine.pop_back();
    key.fingerprint = fingerprintOfPublicKeyLine(key.publicKeyLine);
    return key;
}

SshServer::SshServer(Kind kind)
    : m_kind(kind) {
    // The server reads authorized keys as the test user.
    ::chmod(m_dir.path().c_str(), 0755);
    writeFile(dir() + "/authorized_keys", "", 0644);
    generateHostKeys();
}

SshServer::~SshServer() {
    stop();
    if (!m_pamServiceFile.empty())
        fs::remove(m_pamServiceFile);
}

void SshServer::requireSecondFactor(const std::string& code) {
    // sshd (before PAMServiceName) names its PAM service after the program it runs as, so a link
    // with a name of its own reads a stack of its own.
    static int count = 0;
    const std::string service =
        "otterterm-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    m_program = dir() + "/" + service;
    fs::create_symlink("/usr/sbin/sshd", m_program);
    // pam_stress asks a second question and keeps the answer as the token that pam_exec hands over.
    const std::string check = dir() + "/check-code";
    writeFile(check, "#!/bin/bash\nIFS= read -r -d '' code\n[ \"$code\" = '" + code + "' ]\n", 0755);
    m_pamServiceFile = "/etc/pam.d/" + service;
    writeFile(m_pamServiceFile,
              "auth requisite pam_unix.so\n"
              "auth requisite pam_stress.so\n"
              "auth required pam_exec.so quiet expose_authtok " +
                  check +
                  "\n"
                  "account required pam_permit.so\n"
                  "session required pam_permit.so\n"
                  "password required pam_deny.so\n",
              0644);
    addConfig("UsePAM yes");
    addConfig("PasswordAuthentication no");
    addConfig("KbdInteractiveAuthentication yes");
}

void SshServer::generateHostKeys() {
    if (m_kind == Kind::OpenSsh) {
        const auto ed = generateKey(dir(), "ssh_host_ed25519_key", "ed25519");
        generateKey(dir(), "ssh_host_rsa_key", "rsa");
        m_ed25519Fingerprint = ed.fingerprint;
        return;
    }
    for (const char* type : {"ed25519", "rsa"}) {
        const std::string path = dir() + "/dropbear_" + type + "_host_key";
        fs::remove(path);
        if (runProgram({"dropbearkey", "-t", type, "-f", path}) != 0)
            throw std::runtime_error("dropbearkey failed");
    }
    const std::string pubPath = dir() + "/dropbear_ed25519.pub";
    fs::remove(pubPath);
    runProgram({"dropbearkey", "-y", "-f", dir() + "/dropbear_ed25519_host_key"}, pubPath);
    std::istringstream in(readFile(pubPath));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("ssh-ed25519 ", 0) == 0)
            m_ed25519Fingerprint = fingerprintOfPublicKeyLine(line);
    }
}

void SshServer::authorizeKey(const std::string& publicKeyLine) {
    if (m_kind == Kind::OpenSsh) {
        std::ofstream(dir() + "/authorized_keys", std::ios::app) << publicKeyLine << "\n";
        return;
    }
    // dropbear has no option for the file's place: it reads ~/.ssh/authorized_keys.
    const std::string sshDir = TestUser::home() + "/.ssh";
    fs::create_directories(sshDir);
    const std::string path = sshDir + "/authorized_keys";
    const std::string existing = readFile(path);
    if (existing.find(publicKeyLine) == std::string::npos)
        std::ofstream(path, std::ios::app) << publicKeyLine << "\n";
    const passwd* pw = ::getpwnam(TestUser::kName);
    if (pw) {
        ::chown(sshDir.c_str(), pw->pw_uid, pw->pw_gid);
        ::chown(path.c_str(), pw->pw_uid, pw->pw_gid);
    }
    ::chmod(sshDir.c_str(), 0700);
    ::chmod(path.c_str(), 0600);
}

void SshServer::start() {
    std::string why;
    if (!TestUser::ensure(&why))
        throw std::runtime_error(why);
    if (m_kind == Kind::OpenSsh)
        fs::create_directories("/run/sshd");
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (m_port == 0 || attempt > 0)
            m_port = freePort();
        launch();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break; // exited: most likely the port was taken meanwhile
            }
            if (canConnect(m_port))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
    }
    throw std::runtime_error("the SSH server did not start; log:\n" + log());
}

void SshServer::launch() {
    const std::string logPath = dir() + "/server.log";
    if (m_kind == Kind::OpenSsh) {
        const std::string cfg = dir() + "/sshd_config";
        std::ostringstream c;
        // sshd keeps the first value it reads for a keyword, so the extra lines go first.
        c << m_extraConfig << "Port " << m_port << "\n"
          << "ListenAddress 127.0.0.1\n"
          << "HostKey " << dir() << "/ssh_host_ed25519_key\n"
          << "HostKey " << dir() << "/ssh_host_rsa_key\n"
          << "PidFile none\n"
          << "AuthorizedKeysFile " << dir() << "/authorized_keys\n"
          << "StrictModes no\n"
          << "UsePAM no\n"
          << "PasswordAuthentication yes\n"
          << "PermitEmptyPasswords no\n"
          << "KbdInteractiveAuthentication no\n"
          << "PubkeyAuthentication yes\n"
          << "PermitRootLogin yes\n"
          << "AllowTcpForwarding yes\n"
          << "PermitTTY yes\n"
          << "PrintMotd no\n"
          << "PrintLastLog no\n"
          << "MaxAuthTries 20\n"
          << "MaxStartups 100\n"
          << "LogLevel DEBUG1\n" // names the global requests it receives
          << "Subsystem sftp internal-sftp\n";
        writeFile(cfg, c.str(), 0600);
        m_pid = spawn({m_program, "-D", "-e", "-f", cfg}, "/dev/null", logPath, true);
    } else {
        m_pid = spawn({"/usr/sbin/dropbear", "-F", "-E", "-m", "-p", "127.0.0.1:" + std::to_string(m_port),
                       "-r", dir() + "/dropbear_ed25519_host_key", "-r", dir() + "/dropbear_rsa_host_key",
                       "-P", dir() + "/dropbear.pid"},
                      "/dev/null", logPath, true);
    }
}

void SshServer::stop() {
    if (m_pid <= 0)
        return;
    signalTree(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (i == 99) {
            signalTree(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
    }
    m_pid = -1;
}

void SshServer::kill() {
    if (m_pid <= 0)
        return;
    signalTree(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

void SshServer::restart(bool newHostKeys) {
    stop();
    if (newHostKeys)
        generateHostKeys();
    launch();
    for (int i = 0; i < 500 && !canConnect(m_port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::string SshServer::log() const {
    return readFile(dir() + "/server.log");
}

} // namespace otterterm::test
