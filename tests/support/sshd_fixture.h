#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace otterterm::test {

// A local system account for password logins, created once (idempotently) when running as root.
struct TestUser {
    static constexpr const char* kName = "otterterm-test";
    // A random password made once per machine and kept in a file only root can read, so the
    // account never has a password anyone could know from this tree.
    static std::string password();
    // Returns false (with the reason) when the account is missing and cannot be created.
    static bool ensure(std::string* why = nullptr);
    static std::string home();
};

struct KeyPair {
    std::string privateKeyPath;
    std::string privateKey; // file content
    std::string publicKeyLine;
    std::string fingerprint; // "SHA256:..." of the public key
};

enum class KeyFormat { OpenSsh, Pem, Pkcs8 };

// Runs ssh-keygen into dir; type is "ed25519", "rsa" or "ecdsa".
KeyPair generateKey(const std::string& dir, const std::string& name, const std::string& type,
                    const std::string& passphrase = {}, KeyFormat format = KeyFormat::OpenSsh);

// "SHA256:..." of an OpenSSH public key line ("type base64 [comment]").
std::string fingerprintOfPublicKeyLine(const std::string& line);

// A temporary directory that is removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A real SSH server on 127.0.0.1 with a random free port, its own host keys (ed25519 and rsa) and
// a temporary directory. OpenSSH reads authorized keys from that directory; dropbear reads the
// test user's ~/.ssh/authorized_keys. Stopped (with every connection process) on destruction.
class SshServer {
public:
    enum class Kind { OpenSsh, Dropbear };
    explicit SshServer(Kind kind = Kind::OpenSsh);
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Throws std::runtime_error when the server does not come up.
    void start();
    // SIGTERM to the server and its connection processes, then waits.
    void stop();
    // SIGKILL to the server and its connection processes: established sessions drop at once.
    void kill();
    // Stops, optionally replaces the host keys, and starts again on the same port.
    void restart(bool newHostKeys);

    void authorizeKey(const std::string& publicKeyLine);
    // An sshd_config line that takes precedence over the defaults (OpenSSH only); before start().
    void addConfig(const std::string& line) { m_extraConfig += line + "\n"; }
    // Logins only through keyboard-interactive with PAM, in two rounds: the account's password, then
    // "STRESS Password: ", which takes only this code. OpenSSH only; before start().
    void requireSecondFactor(const std::string& code);

    Kind kind() const { return m_kind; }
    std::string host() const { return "127.0.0.1"; }
    int port() const { return m_port; }
    const std::string& dir() const { return m_dir.path(); }
    // Fingerprint of the host key the server presents first to our client (ed25519).
    std::string ed25519Fingerprint() const { return m_ed25519Fingerprint; }
    std::string user() const { return TestUser::kName; }
    std::string password() const { return TestUser::password(); }
    std::string log() const;

private:
    void generateHostKeys();
    void launch();

    Kind m_kind;
    TempDir m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_ed25519Fingerprint;
    std::string m_extraConfig;
    std::string m_program = "/usr/sbin/sshd";
    std::string m_pamServiceFile; // removed with the server
};

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Starts a program in its own process group, taken down with the test process if that dies first;
// output goes to outPath. Returns its process id (or -1).
pid_t startProcess(const std::vector<std::string>& argv, const std::string& outPath);

// Runs a program and waits; returns its exit status (or -1). Output goes to outPath and input
// comes from inPath when given.
int runProgram(const std::vector<std::string>& argv, const std::string& outPath = {},
               const std::string& inPath = {});

} // namespace otterterm::test
