#include "core/keygen/keygen.h"
#include "run_tool.h"
#include "sshd_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace otterterm {
namespace {

namespace fs = std::filesystem;

using test::runTool;
using test::ToolResult;

// A real OpenSSH server on 127.0.0.1 that admits the test account by the keys it is given.
class KeygenLogin : public ::testing::Test {
protected:
    void SetUp() override { m_server.start(); }

    void authorize(const std::string& publicKeyLine) { m_server.authorizeKey(publicKeyLine); }

    ToolResult login(const GeneratedKey& key) {
        const fs::path identity = fs::path(m_server.dir()) / "id";
        std::ofstream(identity, std::ios::binary) << key.privateKeyPem;
        // OpenSSH refuses a private key that others can read.
        fs::permissions(identity, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        return runTool(std::string(OT_SSH) + " -F /dev/null -i " + identity.string() +
                       " -o IdentitiesOnly=yes -o IdentityAgent=none -o BatchMode=yes"
                       " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o ConnectTimeout=10"
                       " -p " +
                       std::to_string(m_server.port()) + " " + m_server.user() + "@127.0.0.1 true");
    }

    std::string sshdLog() const { return m_server.log(); }

    test::SshServer m_server;
};

struct LoginCase {
    SshKeyType type;
    int bits;
    std::string name;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class KeygenLoginByType : public KeygenLogin, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(KeygenLoginByType, GeneratedKeyLogsIn) {
    const LoginCase& c = GetParam();
    const GeneratedKey key =
        generateSshKey({.type = c.type, .bits = c.bits, .comment = "login test (otterterm)"});
    authorize(key.publicKeyLine);
    const ToolResult result = login(key);
    EXPECT_EQ(result.exitCode, 0) << result.output << "\n--- sshd ---\n" << sshdLog();
}

INSTANTIATE_TEST_SUITE_P(AllTypes, KeygenLoginByType,
                         ::testing::Values(LoginCase{SshKeyType::ed25519, 0, "Ed25519"},
                                           LoginCase{SshKeyType::rsa, 2048, "Rsa2048"},
                                           LoginCase{SshKeyType::rsa, 3072, "Rsa3072"},
                                           LoginCase{SshKeyType::rsa, 4096, "Rsa4096"}),
                         [](const auto& info) { return info.param.name; });

// Shows that the server above admits only the listed key, so a passing login proves the key.
TEST_F(KeygenLogin, UnlistedKeyIsRefused) {
    const GeneratedKey listed = generateSshKey({.type = SshKeyType::ed25519, .bits = 0, .comment = "listed"});
    const GeneratedKey other = generateSshKey({.type = SshKeyType::ed25519, .bits = 0, .comment = "other"});
    authorize(listed.publicKeyLine);
    const ToolResult result = login(other);
    EXPECT_NE(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Permission denied"), std::string::npos) << result.output;
}

} // namespace
} // namespace otterterm
