// The ot-session command line, as scripts and interoperability checks use it.
#include "loopback.h"
#include "ssh_agent_fixture.h"
#include "sshd_fixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using otterterm::test::generateKey;
using otterterm::test::readFile;
using otterterm::test::runProgram;
using otterterm::test::SshServer;
using otterterm::test::TempDir;
using otterterm::test::TestUser;

namespace {

// ot-session logging in to target with its password (from OT_TEST_PW), keys kept in dir; a test
// appends its own flags.
std::vector<std::string> passwordLogin(const SshServer& target, const TempDir& dir) {
    // The third argument 1 overwrites any earlier value. The password reaches the tool only
    // through the variable named by --password-env, never on its command line.
    setenv("OT_TEST_PW", target.password().c_str(), 1);
    return {OT_SESSION_PATH, "--host",          "127.0.0.1",      "--port",     std::to_string(target.port()),
            "--user",        target.user(),     "--password-env", "OT_TEST_PW", "--known-hosts-dir",
            dir.path(),      "--accept-unknown"};
}

// Takes the left vector by value, appends to that copy and returns it, so a test can write
// passwordLogin(...) + {extra flags} without changing its base list.
std::vector<std::string> operator+(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(OtSessionToolTest, LogsInThroughTwoJumpHostsAndPrintsACommandsOutput) {
    SshServer j1, j2, target;
    j1.start();
    j2.start();
    target.start();
    TempDir dir;
    // The target's password is exported under OT_TEST_PW, and both jump specs below name that same
    // variable in their password-env option.
    setenv("OT_TEST_PW", target.password().c_str(), 1);
    const std::string user = target.user();
    auto jump = [&](const SshServer& s) {
        return user + "@127.0.0.1:" + std::to_string(s.port()) + ",password-env=OT_TEST_PW";
    };
    const std::string out = dir.path() + "/out.txt";
    // Two --jump flags chain j1 then j2 before the target. The rows and cols are checked through
    // "stty size", which prints rows then columns, so "20 90" shows the terminal size reached the
    // remote side.
    const int rc = runProgram({OT_SESSION_PATH,
                               "--host",
                               "127.0.0.1",
                               "--port",
                               std::to_string(target.port()),
                               "--user",
                               user,
                               "--password-env",
                               "OT_TEST_PW",
                               "--jump",
                               jump(j1),
                               "--jump",
                               jump(j2),
                               "--known-hosts-dir",
                               dir.path(),
                               "--accept-unknown",
                               "--cols",
                               "90",
                               "--rows",
                               "20",
                               "--send",
                               "echo out-$((6*7)); stty size\\n",
                               "--expect",
                               "20 90",
                               "--timeout",
                               "30"},
                              out);
    const std::string text = readFile(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("state: connected"), std::string::npos) << text;
    // The shell expands $((6*7)), so "out-42" appears only in the command's output and never in
    // the typed text.
    EXPECT_NE(text.find("out-42"), std::string::npos) << text;
    // The "[via …]" line for the second hop shows the connection went through it.
    EXPECT_NE(text.find("[via " + user + "@127.0.0.1:" + std::to_string(j2.port()) + "]"), std::string::npos);
    EXPECT_EQ(text.find(target.password()), std::string::npos); // never printed

    // Unknown keys are refused without --accept-unknown: exit 1 and the error line.
    TempDir fresh;
    // A fresh known-hosts folder with no --accept-unknown. The host key is unknown there, so the
    // tool must refuse it.
    const int refused = runProgram({OT_SESSION_PATH, "--host", "127.0.0.1", "--port",
                                    std::to_string(target.port()), "--user", user, "--password-env",
                                    "OT_TEST_PW", "--known-hosts-dir", fresh.path(), "--timeout", "10"},
                                   fresh.path() + "/out.txt");
    const std::string refusal = readFile(fresh.path() + "/out.txt");
    EXPECT_EQ(refused, 1);
    EXPECT_NE(refusal.find("[error] Host key of 127.0.0.1:"), std::string::npos) << refusal;
}

// --ssh-config: the alias names the address, user, port, key and a chain of two ProxyJump hops (the
// second hop's own ProxyJump names the first), as ssh would read them.
TEST(OtSessionToolTest, ReachesAHostBehindTwoProxyJumpHopsByItsAlias) {
    SshServer hop1, hop2, target;
    TempDir dir;
    const otterterm::test::KeyPair key = otterterm::test::generateKey(dir.path(), "id_config", "ed25519");
    for (SshServer* server : {&hop1, &hop2, &target}) {
        server->authorizeKey(key.publicKeyLine);
        server->start();
    }
    const std::string config = dir.path() + "/ssh_config";
    // "Host *" gives every alias the user and key file. It is pulled in by the Include at the end
    // of the main config.
    std::ofstream(dir.path() + "/defaults.conf")
        << "Host *\n  User " << target.user() << "\n  IdentityFile " << key.privateKeyPath << "\n";
    // "inner" jumps through hop2, whose own ProxyJump names hop1, so the tool must resolve a
    // two-hop chain from the config alone. "loop" jumps through itself.
    std::ofstream(config) << "Host inner\n  HostName 127.0.0.1\n  Port " << target.port()
                          << "\n  ProxyJump hop2\n"
                             "Host hop2\n  HostName 127.0.0.1\n  Port "
                          << hop2.port() << "\n  ProxyJump hop1\nHost hop1\n  HostName 127.0.0.1\n  Port "
                          << hop1.port() << "\nHost loop\n  ProxyJump loop\nInclude " << dir.path()
                          << "/defaults.conf\n";
    const std::string out = dir.path() + "/out.txt";
    const int rc = runProgram({OT_SESSION_PATH, "--ssh-config", config, "--host", "inner",
                               "--known-hosts-dir", dir.path(), "--accept-unknown", "--send",
                               "echo alias-$((6*7))\\n", "--expect", "alias-42", "--timeout", "30"},
                              out);
    const std::string text = readFile(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("[via " + target.user() + "@127.0.0.1:" + std::to_string(hop1.port()) + "]"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[via " + target.user() + "@127.0.0.1:" + std::to_string(hop2.port()) + "]"),
              std::string::npos)
        << text;
    // The first hop's "[via …]" line comes before the second's, so the chain is dialled hop1 then
    // hop2.
    EXPECT_LT(text.find(std::to_string(hop1.port()) + "]"), text.find(std::to_string(hop2.port()) + "]"));

    const int refused = runProgram(
        {OT_SESSION_PATH, "--ssh-config", config, "--host", "loop", "--known-hosts-dir", dir.path()}, out);
    // The loop is refused with exit code 2, while the refusals elsewhere in this file exit with 1.
    EXPECT_EQ(refused, 2);
    EXPECT_NE(readFile(out).find("loop: ProxyJump loops back to \"loop\""), std::string::npos)
        << readFile(out);
}

// --agent logs in with nothing but a key of the agent that SSH_AUTH_SOCK names; --forward-agent lets
// the server's ssh-add see it.
TEST(OtSessionToolTest, LogsInWithAnAgentKeyOnlyAndForwardsTheAgent) {
    SshServer target;
    target.start();
    TempDir dir;
    const auto key = generateKey(dir.path(), "agent-only", "ed25519");
    target.authorizeKey(key.publicKeyLine);
    otterterm::test::SshAgent agent;
    ASSERT_TRUE(agent.add(key));
    // Runs the tool with no password, so the only credential it can use is a key the agent offers
    // when --agent is given.
    auto session = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> argv = {
            OT_SESSION_PATH, "--host",      "127.0.0.1",         "--port",   std::to_string(target.port()),
            "--user",        target.user(), "--known-hosts-dir", dir.path(), "--accept-unknown",
            "--timeout",     "30"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runProgram(argv, out);
    };
    const std::string out = dir.path() + "/agent.txt";
    const int rc =
        session({"--agent", "--forward-agent", "--send", "ssh-add -l\\n", "--expect", key.fingerprint}, out);
    const std::string text = readFile(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("state: connected"), std::string::npos) << text;

    const std::string without = dir.path() + "/without.txt";
    // Without --agent there is no password and no key, so authentication fails with exit 1.
    EXPECT_EQ(session({}, without), 1);
    EXPECT_NE(readFile(without).find("[error] All authentication methods failed"), std::string::npos)
        << readFile(without);
}

// libssh reads the OpenSSH known_hosts of the user running it (found through the password database,
// not HOME) and would prefer the key types listed there for the host: a user whose file holds the
// server's RSA key must still be shown the ed25519 key we store, as an unknown one.
TEST(OtSessionToolTest, TheUsersOpenSshKnownHostsDoNotChangeTheNegotiatedKey) {
    SshServer target;
    target.start();
    ASSERT_TRUE(TestUser::ensure());
    const passwd* account = ::getpwnam(TestUser::kName);
    ASSERT_TRUE(account);
    const std::string sshDir = TestUser::home() + "/.ssh";
    const std::string knownHosts = sshDir + "/known_hosts";
    ::mkdir(sshDir.c_str(), 0700);
    ASSERT_EQ(::chown(sshDir.c_str(), account->pw_uid, account->pw_gid), 0);
    // Stops rather than overwrite an existing file of the test account, since the test deletes the
    // file it writes.
    ASSERT_NE(::access(knownHosts.c_str(), F_OK), 0) << "the test account already has a known_hosts file";
    const std::string rsaKey = readFile(target.dir() + "/ssh_host_rsa_key.pub");
    std::ofstream(knownHosts) << "[127.0.0.1]:" << target.port() << " "
                              << rsaKey.substr(0, rsaKey.find(' ', rsaKey.find(' ') + 1)) << "\n";
    ASSERT_EQ(::chown(knownHosts.c_str(), account->pw_uid, account->pw_gid), 0);

    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string out = dir.path() + "/out.txt";
    // runuser runs the tool as the test account, whose known_hosts lists only the RSA key. With no
    // --accept-unknown the run ends at the unknown-key report, so its exit code is not checked.
    runProgram({"runuser", "-u", TestUser::kName, "--", OT_SESSION_PATH, "--host", "127.0.0.1", "--port",
                std::to_string(target.port()), "--user", target.user(), "--known-hosts-dir", dir.path(),
                "--timeout", "10"},
               out);
    ::unlink(knownHosts.c_str());
    const std::string text = readFile(out);
    // The reported unknown key must be the server's ed25519 key, not the RSA key listed in the
    // user's file.
    EXPECT_NE(text.find("unknown host key: 127.0.0.1:" + std::to_string(target.port()) + " ssh-ed25519 " +
                        target.ed25519Fingerprint()),
              std::string::npos)
        << text;
}

// Over Mosh the command's output reaches the terminal after the first screen has been drawn.
TEST(OtSessionToolTest, RunsACommandOverMosh) {
    SshServer target;
    target.start();
    TempDir dir;
    const std::string out = dir.path() + "/out.txt";
    const int rc = runProgram(passwordLogin(target, dir) +
                                  std::vector<std::string>{"--mosh", "--send", "echo mosh-$((40+2))\\n",
                                                           "--expect", "mosh-42", "--timeout", "30"},
                              out);
    const std::string text = readFile(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("state: connected"), std::string::npos) << text;
    // The tool's own line shows it started mosh-server before the command's output was expected.
    EXPECT_NE(text.find("[starting mosh-server]"), std::string::npos) << text;
}

// A script drives forwards: the session holds them for --hold seconds after its last --send.
TEST(OtSessionToolTest, ForwardsStartFromTheCommandLineAndHold) {
    SshServer target;
    target.start();
    TempDir dir;
    int destinationPort = 0;
    const int destination = otterterm::test::listenOnLoopback(destinationPort);
    // Accepts one connection, sends the 25-byte greeting and closes, which ends the client's read
    // below.
    std::thread greeter([destination] {
        const int c = ::accept(destination, nullptr, nullptr);
        ::send(c, "hello through the forward", 25, 0);
        ::close(c);
    });
    const int local = otterterm::test::freePort();
    const std::string out = dir.path() + "/out.txt";
    // The child runs the tool and exits with its code. The parent meanwhile connects through the
    // local forward and later collects that code with waitpid.
    const pid_t session = ::fork();
    if (session == 0) {
        _exit(runProgram(passwordLogin(target, dir) +
                             std::vector<std::string>{"--forward-local",
                                                      std::to_string(local) +
                                                          ":127.0.0.1:" + std::to_string(destinationPort),
                                                      "--forward-remote", "1:localhost:22", "--hold", "4"},
                         out));
    }
    int s = -1;
    // Retries every 50 ms, up to 300 times (about 15 s), until the child's local forward is
    // listening.
    for (int i = 0; i < 300 && (s = otterterm::test::connectTo(local)) < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GE(s, 0);
    std::string received(64, '\0');
    // MSG_WAITALL waits for 64 bytes or the peer closing; the greeter closes after 25 bytes, so
    // recv returns 25. A negative result is clamped to an empty string.
    received.resize(
        static_cast<size_t>(std::max<ssize_t>(0, ::recv(s, received.data(), received.size(), MSG_WAITALL))));
    ::close(s);
    greeter.join();
    ::close(destination);
    int status = 0;
    ::waitpid(session, &status, 0);
    const std::string text = readFile(out);
    EXPECT_EQ(received, "hello through the forward");
    EXPECT_NE(text.find("forwarding: L " + std::to_string(local) + " \u2192 127.0.0.1:"), std::string::npos)
        << text;
    // The remote forward on port 1 is refused by the server and reported, yet the session still
    // connects.
    EXPECT_NE(
        text.find(
            "forward failed: R 1 \u2192 localhost:22: Exception: Server refused remote forward on port 1"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("state: connected"), std::string::npos) << text;
    // The refused forward alone makes the tool exit with 1, even though the local forward worked.
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a forward failed";
}

// With the helper typed in, otter-img sends a file back and --save-images writes it out unchanged.
TEST(OtSessionToolTest, SavesTheImagesTheSessionKeeps) {
    SshServer target;
    target.start();
    TempDir dir, images;
    ::chmod(dir.path().c_str(), 0755);
    // The file starts with PNG header bytes, followed by 300000 bytes of a fixed pattern, so a
    // byte-for-byte comparison catches any change in transit.
    std::string png = "\x89PNG\r\n\x1a\n";
    for (unsigned i = 0; i < 300000; ++i)
        png += static_cast<char>((i * 7919u) >> 3);
    // A space in the name is quoted in the shell command. The saved copy is expected under
    // "shot_1.png", with the space replaced by an underscore.
    const std::string file = dir.path() + "/shot 1.png";
    std::ofstream(file, std::ios::binary) << png;
    ::chmod(file.c_str(), 0644);
    const std::string out = dir.path() + "/out.txt";
    const int rc =
        runProgram(passwordLogin(target, dir) +
                       std::vector<std::string>{"--image-helper", "--save-images", images.path(), "--send",
                                                "otter-img '" + file + "'\\n", "--expect",
                                                "open it from the image bar", "--timeout", "30"},
                   out);
    const std::string text = readFile(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("image saved: " + images.path() + "/shot_1.png"), std::string::npos) << text;
    EXPECT_TRUE(readFile(images.path() + "/shot_1.png") == png);
}

// A PAM stack asking a code after the password: --kbd-response answers it; a wrong one fails.
TEST(OtSessionToolTest, AnswersKeyboardInteractiveQuestionsFromTheCommandLine) {
    SshServer target;
    // The server's PAM stack asks for this code after the password.
    target.requireSecondFactor("246810");
    target.start();
    // Each login gets its own known-hosts folder and accepts the unknown key. Only the output path
    // and the code differ between the two runs.
    const auto logIn = [&](const std::string& code, const std::string& out) {
        TempDir dir;
        const int rc =
            runProgram(passwordLogin(target, dir) +
                           std::vector<std::string>{"--kbd-response", code, "--send", "echo in-$((6*7))\\n",
                                                    "--expect", "in-42", "--timeout", "30"},
                       out);
        return std::make_pair(rc, readFile(out));
    };
    TempDir dir;
    // The prompt line the tool prints for the keyboard-interactive question; a successful run
    // appends " (answered)".
    const std::string asked = "keyboard-interactive " + target.user() +
                              "@127.0.0.1:" + std::to_string(target.port()) + ": STRESS Password: ";
    const auto [rc, text] = logIn("246810", dir.path() + "/right.txt");
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find(asked + " (answered)"), std::string::npos) << text;
    EXPECT_NE(text.find("state: connected"), std::string::npos) << text;
    EXPECT_EQ(text.find(target.password()), std::string::npos); // never printed

    // A wrong code fails authentication with exit 1.
    const auto [wrongRc, wrongText] = logIn("135790", dir.path() + "/wrong.txt");
    EXPECT_EQ(wrongRc, 1) << wrongText;
    EXPECT_NE(wrongText.find("[error] All authentication methods failed"), std::string::npos) << wrongText;
}

} // namespace
