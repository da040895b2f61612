// The ot-sftp command line, as scripts and the benchmark use it.
#include "run_tool.h"
#include "sshd_fixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <regex>
#include <string>
#include <unistd.h>

using otterterm::test::readFile;
using otterterm::test::runTool;
using otterterm::test::SshServer;
using otterterm::test::TempDir;

namespace {

class OtSftpToolTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new SshServer();
        server->start();
        setenv("OT_TEST_PW", server->password().c_str(), 1);
    }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override {
        if (const passwd* pw = ::getpwnam(server->user().c_str()))
            ::chown(m_remote.path().c_str(), pw->pw_uid, pw->pw_gid);
    }

    // Runs ot-sftp with the login flags and the command's words (temp paths only).
    otterterm::test::ToolResult sftp(const std::string& command) const {
        return runTool(std::string(OT_SFTP_PATH) + " --host 127.0.0.1 --port " +
                       std::to_string(server->port()) + " --user " + server->user() +
                       " --password-env OT_TEST_PW --known-hosts-dir " + m_known.path() +
                       " --accept-unknown " + command);
    }

    static std::string lastLine(const std::string& text) {
        const auto end = text.find_last_not_of('\n');
        const auto start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    static SshServer* server;
    TempDir m_known;
    TempDir m_remote;
    TempDir m_local;
};

SshServer* OtSftpToolTest::server = nullptr;

TEST_F(OtSftpToolTest, PutsListsAndGetsAFile) {
    std::string bytes(3 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7919 >> 3);
    std::ofstream(m_local.path() + "/in.bin", std::ios::binary) << bytes;

    const auto put = sftp("put " + m_local.path() + "/in.bin " + m_remote.path() + "/r.bin");
    ASSERT_EQ(put.exitCode, 0) << put.output;
    const std::regex moved(R"(\d+ bytes in [0-9.]+ s, [0-9.]+ MiB/s)");
    EXPECT_TRUE(std::regex_match(lastLine(put.output), moved)) << put.output;
    EXPECT_EQ(lastLine(put.output).substr(0, lastLine(put.output).find(' ')), std::to_string(bytes.size()));

    const auto ls = sftp("ls " + m_remote.path());
    ASSERT_EQ(ls.exitCode, 0) << ls.output;
    EXPECT_NE(ls.output.find("- " + std::to_string(bytes.size()) + " r.bin\n"), std::string::npos)
        << ls.output;

    const auto get = sftp("get " + m_remote.path() + "/r.bin " + m_local.path() + "/out.bin");
    ASSERT_EQ(get.exitCode, 0) << get.output;
    EXPECT_TRUE(std::regex_match(lastLine(get.output), moved)) << get.output;
    EXPECT_TRUE(readFile(m_local.path() + "/out.bin") == bytes);
}

TEST_F(OtSftpToolTest, FailsWithTheErrorText) {
    const auto get = sftp("get " + m_remote.path() + "/missing " + m_local.path() + "/x");
    EXPECT_NE(get.exitCode, 0);
    EXPECT_EQ(lastLine(get.output), "ot-sftp: No such file");
    const auto ls = sftp("ls " + m_remote.path() + "/missing");
    EXPECT_NE(ls.exitCode, 0);
    EXPECT_EQ(lastLine(ls.output), "ot-sftp: No such file");
    EXPECT_EQ(sftp("frobnicate x").exitCode, 2);
}

} // namespace
