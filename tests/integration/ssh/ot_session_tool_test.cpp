// The ot-session command line, as scripts and interoperability checks use it.
#include "sshd_fixture.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using otterterm::test::readFile;
using otterterm::test::runProgram;
using otterterm::test::SshServer;
using otterterm::test::TempDir;

namespace {

TEST(OtSessionToolTest, LogsInThroughTwoJumpHostsAndPrintsACommandsOutput) {
    SshServer j1, j2, target;
    j1.start();
    j2.start();
    target.start();
    TempDir dir;
    setenv("OT_TEST_PW", target.password().c_str(), 1);
    const std::string user = target.user();
    auto jump = [&](const SshServer& s) {
        return user + "@127.0.0.1:" + std::to_string(s.port()) + ",password-env=OT_TEST_PW";
    };
    const std::string out = dir.path() + "/out.txt";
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
    EXPECT_NE(text.find("out-42"), std::string::npos) << text;
    EXPECT_NE(text.find("[via " + user + "@127.0.0.1:" + std::to_string(j2.port()) + "]"), std::string::npos);
    EXPECT_EQ(text.find(target.password()), std::string::npos); // never printed

    // Unknown keys are refused without --accept-unknown: exit 1 and the error line.
    TempDir fresh;
    const int refused = runProgram({OT_SESSION_PATH, "--host", "127.0.0.1", "--port",
                                    std::to_string(target.port()), "--user", user, "--password-env",
                                    "OT_TEST_PW", "--known-hosts-dir", fresh.path(), "--timeout", "10"},
                                   fresh.path() + "/out.txt");
    const std::string refusal = readFile(fresh.path() + "/out.txt");
    EXPECT_EQ(refused, 1);
    EXPECT_NE(refusal.find("[error] Host key of 127.0.0.1:"), std::string::npos) << refusal;
}

// Over Mosh the command's output reaches the terminal after the first screen has been drawn.
TEST(OtSessionToolTest, RunsACommandOverMosh) {
    SshServer target;
    target.start();
    TempDir dir;
    setenv("OT_TEST_PW", target.password().c_str(), 1);
    const std::string out = dir.path() + "/out.txt";
    const int rc = runProgram({OT_SESSION_PATH, "--host", "127.0.0.1", "--port",
                               std::to_string(target.port()), "--user", target.user(), "--password-env",
                               "OT_TEST_PW", "--known-hosts-dir", dir.path(), "--accept-unknown", "--mosh",
                               "--send", "echo mosh-$((40+2))\\n", "--expect", "mosh-42", "--timeout", "30"},
                              out);
    const std::string text = readFile(out);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_NE(text.find("state: connected"), std::string::npos) << text;
    EXPECT_NE(text.find("[starting mosh-server]"), std::string::npos) << text;
}

} // namespace
