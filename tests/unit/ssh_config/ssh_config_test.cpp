// Reading ~/.ssh/config as OpenSSH does: lines, Include, Host matching, first value wins,
// %-tokens, and ProxyJump chains.
#include "core/sshconfig/ssh_config.h"
#include "core/sshconfig/ssh_config_host.h"
#include "table_files.h"

#include <gtest/gtest.h>
#include <map>

using namespace otterterm::sshconfig;

namespace {

const SshConfigPlaces kPlaces{"/home/ann", "/home/ann/.ssh"};
const SshLocalUser kLocal{"ann", "/home/ann"};
const std::string kTop = "/home/ann/.ssh/config";

SshConfig configOf(std::map<std::string, std::string> files) {
    otterterm::test::TableFiles table(std::move(files));
    return readSshConfig(kTop, kPlaces, table);
}

SshConfig configOf(const std::string& text) {
    return configOf(std::map<std::string, std::string>{{kTop, text}});
}

bool hasNoteContaining(const SshConfig& config, const std::string& part) {
    for (const std::string& note : config.notes) {
        if (note.find(part) != std::string::npos)
            return true;
    }
    return false;
}

TEST(SshConfigLineTest, SplitsKeywordAndArgumentsAsOpenSshDoes) {
    struct Case {
        std::string line;
        std::optional<std::pair<std::string, std::vector<std::string>>> expected;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"   \t", std::nullopt},
        {"# a comment", std::nullopt},
        {"   # indented comment", std::nullopt},
        {"Host web db", {{"host", {"web", "db"}}}},
        {"  HostName=example.com", {{"hostname", {"example.com"}}}},
        {"Port = 2222", {{"port", {"2222"}}}},
        {"PORT\t2222\r", {{"port", {"2222"}}}},
        {"User \"ann smith\"", {{"user", {"ann smith"}}}},
        {"IdentityFile '~/.ssh/my key'", {{"identityfile", {"~/.ssh/my key"}}}},
        {"IdentityFile ~/.ssh/my\\ key", {{"identityfile", {"~/.ssh/my key"}}}},
        {"User \"say \\\"hi\\\"\"", {{"user", {"say \"hi\""}}}},
        {"User bob # who logs in", {{"user", {"bob"}}}},
        {"User b#b", {{"user", {"b#b"}}}},
        {"ProxyJump=a,b:22", {{"proxyjump", {"a,b:22"}}}},
        {"Unknown", {{"unknown", {}}}},
        {"Host \"\"", {{"host", {""}}}},
    };
    for (const Case& c : cases) {
        const std::optional<SshConfigLine> line = splitSshConfigLine(c.line);
        ASSERT_EQ(line.has_value(), c.expected.has_value()) << c.line;
        if (!line)
            continue;
        EXPECT_FALSE(line->bad) << c.line;
        EXPECT_EQ(line->keyword, c.expected->first) << c.line;
        EXPECT_EQ(line->args, c.expected->second) << c.line;
    }
    const std::optional<SshConfigLine> open = splitSshConfigLine("User \"ann");
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->bad);
}

TEST(SshConfigHostTest, PatternsWildcardsAndNegation) {
    struct Case {
        std::vector<std::string> patterns;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{"web"}, "web", true},
        {{"web"}, "WEB", true},
        {{"web"}, "web2", false},
        {{"*"}, "anything", true},
        {{"web?"}, "web1", true},
        {{"web?"}, "web", false},
        {{"*.example.com"}, "a.example.com", true},
        {{"*.example.com"}, "example.com", false},
        {{"*", "!bastion"}, "bastion", false},
        {{"*", "!bastion"}, "db", true},
        {{"!bastion"}, "db", false}, // a negation alone takes nothing
        {{"a*b*c"}, "aXXbYYc", true},
        {{"a*b*c"}, "aXXbYY", false},
        {{}, "web", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostPatternsMatch(c.patterns, c.name), c.matches) << c.name;
}

TEST(SshConfigHostTest, FirstValueWinsAndHostStarGivesDefaults) {
    const SshConfig config = configOf(R"(# defaults before any Host apply to every host
User early
Host web
    HostName web.example.com
    Port 2201
    IdentityFile ~/.ssh/web_key
Host web db
    HostName ignored.example.com
    User deploy
    IdentityFile ~/.ssh/shared_key
Host *
    User fallback
    Port 22
    IdentityFile ~/.ssh/id_ed25519
)");
    EXPECT_TRUE(config.notes.empty());
    EXPECT_EQ(config.aliases(), (std::vector<std::string>{"web", "db"}));

    const SshConfigHost web = resolveSshHost(config, "web", kLocal);
    EXPECT_EQ(web.hostName, "web.example.com");
    EXPECT_EQ(web.user, "early");
    EXPECT_EQ(web.port, 2201);
    EXPECT_EQ(web.identityFiles,
              (std::vector<std::string>{"/home/ann/.ssh/web_key", "/home/ann/.ssh/shared_key",
                                        "/home/ann/.ssh/id_ed25519"}));
    EXPECT_TRUE(web.problems.empty());

    const SshConfigHost db = resolveSshHost(config, "db", kLocal);
    EXPECT_EQ(db.hostName, "ignored.example.com");
    EXPECT_EQ(db.port, 22);

    // A name no Host line names: the defaults and the name itself as the address.
    const SshConfigHost other = resolveSshHost(configOf("Host *\n Port 2022\n"), "10.1.2.3", kLocal);
    EXPECT_EQ(other.hostName, "10.1.2.3");
    EXPECT_EQ(other.user, "ann");
    EXPECT_EQ(other.port, 2022);
    EXPECT_TRUE(other.identityFiles.empty());
}

TEST(SshConfigHostTest, AliasesAreConcreteNamesOnce) {
    const SshConfig config = configOf("Host a *.lan b? !c d\nHost A e\nHost\nMatch host x\nHost f\n");
    EXPECT_EQ(config.aliases(), (std::vector<std::string>{"a", "d", "e", "f"}));
    EXPECT_TRUE(config.hasAlias("D"));
    EXPECT_FALSE(config.hasAlias("x"));
    EXPECT_TRUE(hasNoteContaining(config, "line 3: Host without a name"));
}

TEST(SshConfigHostTest, MatchBlocksAreSkippedWithANote) {
    const SshConfig config = configOf(R"(Host web
    HostName web.example.com
Match host web exec "true"
    User matched
    Port 2200
    Include other
Host web
    User after
)");
    EXPECT_TRUE(hasNoteContaining(config, "config line 3: Match block skipped")) << config.notes.front();
    const SshConfigHost web = resolveSshHost(config, "web", kLocal);
    EXPECT_EQ(web.user, "after");
    EXPECT_EQ(web.port, 22);
}

TEST(SshConfigHostTest, BadValuesAreProblemsOfTheHost) {
    const SshConfig config = configOf(R"(Host a
    Port 99999
Host b
    Port ssh
Host c
    IdentityFile ~/.ssh/%C
Host d
    ProxyJump user@
Host e
    User
Host f
    HostName %x.lan
Host g
    ProxyCommand ssh -W %h:%p bastion
Host h
    ProxyCommand none
    ProxyJump ignored-after-proxycommand
Host i
    ProxyJump bastion
    ProxyCommand ignored-after-proxyjump
)");
    EXPECT_TRUE(resolveSshHost(config, "h", kLocal).problems.empty());
    EXPECT_TRUE(resolveSshHost(config, "h", kLocal).proxyJump.empty());
    EXPECT_EQ(resolveSshHost(config, "i", kLocal).proxyJump.size(), 1u);
    for (const std::string name : {"a", "b", "c", "d", "f", "g"})
        EXPECT_EQ(resolveSshHost(config, name, kLocal).problems.size(), 1u) << name;
    EXPECT_TRUE(hasNoteContaining(config, "line 10: user without a value"));
    EXPECT_EQ(resolveSshHost(config, "e", kLocal).user, "ann");
}

TEST(SshConfigHostTest, TokensAndTildeExpandWhereOpenSshExpandsThem) {
    const SshConfig config = configOf(R"(Host web
    HostName %h.example.com
    User deploy
    Port 2200
    IdentityFile ~/.ssh/%r@%h:%p-%u-%n-100%%
    IdentityFile %d/keys/%k
    IdentityFile relative/key
    IdentityFile /abs/key
    ProxyJump %r@jump-%h
)");
    const SshConfigHost web = resolveSshHost(config, "web", kLocal);
    EXPECT_TRUE(web.problems.empty());
    EXPECT_EQ(web.hostName, "web.example.com");
    EXPECT_EQ(web.identityFiles,
              (std::vector<std::string>{"/home/ann/.ssh/deploy@web.example.com:2200-ann-web-100%",
                                        "/home/ann/keys/web", "/home/ann/relative/key", "/abs/key"}));
    ASSERT_EQ(web.proxyJump.size(), 1u);
    EXPECT_EQ(web.proxyJump[0].host, "jump-web.example.com");
    EXPECT_EQ(web.proxyJump[0].user, "deploy");

    struct Case {
        std::string text;
        std::optional<std::string> expanded;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"}, {"%h", "H"},         {"a%%b", "a%b"},
        {"%%h", "%h"},      {"%", std::nullopt}, {"%z", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandSshTokens(c.text, {{'h', "H"}}), c.expanded) << c.text;
    EXPECT_EQ(expandTilde("~", "/h"), "/h");
    EXPECT_EQ(expandTilde("~/x", "/h"), "/h/x");
    EXPECT_EQ(expandTilde("~bob/x", "/h"), "~bob/x");
    EXPECT_EQ(expandTilde("/x~", "/h"), "/x~");
}

TEST(SshConfigHostTest, ProxyJumpEntries) {
    struct Case {
        std::string value;
        std::optional<std::vector<SshJumpAddress>> hops;
    };
    const std::vector<Case> cases = {
        {"none", std::vector<SshJumpAddress>{}},
        {"bastion", std::vector<SshJumpAddress>{{"bastion", {}, {}}}},
        {"ann@bastion:2222", std::vector<SshJumpAddress>{{"bastion", "ann", 2222}}},
        {"a,b@c:23", std::vector<SshJumpAddress>{{"a", {}, {}}, {"c", "b", 23}}},
        {"ssh://u@h:2200", std::vector<SshJumpAddress>{{"h", "u", 2200}}},
        {"[::1]:2200", std::vector<SshJumpAddress>{{"::1", {}, 2200}}},
        {"u@[fe80::1]", std::vector<SshJumpAddress>{{"fe80::1", "u", {}}}},
        {"a@b@c", std::vector<SshJumpAddress>{{"c", "a@b", {}}}},
        {"", std::nullopt},
        {"a,", std::nullopt},
        {"a:0", std::nullopt},
        {"a:x", std::nullopt},
        {"@a", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseProxyJump(c.value), c.hops) << c.value;
}

TEST(SshConfigIncludeTest, RelativeGlobbedNestedAndInsideHostBlocks) {
    const SshConfig config = configOf({
        {kTop,
         "Include conf.d/*.conf\nHost web\n  Include ~/.ssh/web-extra\n  Port 2202\nHost *\n  User star\n"},
        {"/home/ann/.ssh/conf.d/20-db.conf", "Host db\n  HostName db.lan\n  Include nested\n"},
        {"/home/ann/.ssh/conf.d/10-app.conf", "Host app\n  HostName app.lan\n"},
        {"/home/ann/.ssh/conf.d/skip.txt", "Host hidden\n"},
        {"/home/ann/.ssh/nested", "User nested-user\n"},
        // Lines before its own Host belong to the including block; its Host lines end at its end.
        {"/home/ann/.ssh/web-extra", "User web-user\nHost other\n  User other-user\n"},
    });
    EXPECT_TRUE(config.notes.empty()) << config.notes.front();
    EXPECT_EQ(config.aliases(), (std::vector<std::string>{"app", "db", "web", "other"}));
    EXPECT_EQ(resolveSshHost(config, "db", kLocal).user, "nested-user");
    EXPECT_EQ(resolveSshHost(config, "app", kLocal).user, "star");
    const SshConfigHost web = resolveSshHost(config, "web", kLocal);
    EXPECT_EQ(web.user, "web-user");
    EXPECT_EQ(web.port, 2202); // the Host web block goes on after the Include
    EXPECT_EQ(resolveSshHost(config, "other", kLocal).user, "other-user");
    EXPECT_EQ(resolveSshHost(config, "other", kLocal).port, 22);
}

TEST(SshConfigIncludeTest, CyclesDepthAndUnreadableFiles) {
    const SshConfig cycle = configOf({
        {kTop, "Include a\nHost top\n"},
        {"/home/ann/.ssh/a", "Include b\nHost a-host\n"},
        {"/home/ann/.ssh/b", "Include a config\nHost b-host\n"},
    });
    EXPECT_EQ(cycle.aliases(), (std::vector<std::string>{"b-host", "a-host", "top"}));
    EXPECT_TRUE(hasNoteContaining(cycle, "Include of /home/ann/.ssh/a skipped"));
    EXPECT_TRUE(hasNoteContaining(cycle, "Include of /home/ann/.ssh/config skipped"));

    // A chain of distinct files deeper than the limit stops at the limit.
    std::map<std::string, std::string> deep = {{kTop, "Include f1\n"}};
    for (int i = 1; i <= kMaxIncludeDepth + 3; ++i)
        deep["/home/ann/.ssh/f" + std::to_string(i)] =
            "Host h" + std::to_string(i) + "\nInclude f" + std::to_string(i + 1) + "\n";
    const SshConfig tooDeep = configOf(deep);
    EXPECT_EQ(tooDeep.aliases().size(), size_t(kMaxIncludeDepth));
    EXPECT_TRUE(hasNoteContaining(tooDeep, "Include nested too deeply"));

    // A missing include is silent (as in OpenSSH); a missing top file is an error.
    EXPECT_TRUE(configOf("Include does-not-exist\n").notes.empty());
    const SshConfig missing = configOf(std::map<std::string, std::string>{});
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->find("No such file"), std::string::npos);
}

TEST(SshConfigRouteTest, ChainsFarthestFirstThroughTheConfig) {
    const SshConfig config = configOf(R"(Host target
    HostName 10.0.0.9
    ProxyJump ops@inner:2022,edge
Host inner
    HostName 10.0.0.5
    User nobody
    ProxyJump bastion
    IdentityFile ~/.ssh/inner_%r
Host edge
    HostName 10.0.0.6
    ProxyJump should-be-ignored
Host bastion
    HostName bastion.example.com
    Port 2200
Host loop-a
    ProxyJump loop-b
Host loop-b
    ProxyJump loop-a
Host self
    ProxyJump self
)");
    const SshRoute route = resolveSshRoute(config, "target", kLocal);
    EXPECT_TRUE(route.problems.empty());
    EXPECT_EQ(route.target.hostName, "10.0.0.9");
    ASSERT_EQ(route.jumps.size(), 3u);
    EXPECT_EQ(route.jumps[0].name, "bastion");
    EXPECT_EQ(route.jumps[0].hostName, "bastion.example.com");
    EXPECT_EQ(route.jumps[0].port, 2200);
    EXPECT_EQ(route.jumps[1].name, "inner");
    EXPECT_EQ(route.jumps[1].user, "ops"); // user@ and :port of the entry win over the config
    EXPECT_EQ(route.jumps[1].port, 2022);
    EXPECT_EQ(route.jumps[1].identityFiles, (std::vector<std::string>{"/home/ann/.ssh/inner_ops"}));
    EXPECT_EQ(route.jumps[2].name, "edge");
    for (const SshConfigHost& hop : route.jumps)
        EXPECT_TRUE(hop.proxyJump.empty());

    const SshRoute loop = resolveSshRoute(config, "loop-a", kLocal);
    ASSERT_EQ(loop.problems.size(), 1u);
    EXPECT_EQ(loop.problems[0], "loop-a: ProxyJump loops back to \"loop-a\"");
    EXPECT_EQ(resolveSshRoute(config, "self", kLocal).problems.size(), 1u);
}

} // namespace
