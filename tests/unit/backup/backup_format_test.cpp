/*
 * Checks the inner JSON of a backup in both directions: toInnerJson writing a Contents value, and
 * Restore reading one back as a series of RestoreStep values. describe turns each step into one
 * line of text. play drives a Restore the way a caller has to: it calls next() until it comes back
 * empty and, after each group, identity or host step, calls created() with a fresh id before
 * asking for the next step, then reads summary(). Anything thrown is caught and kept alongside the
 * steps already produced, so a test can check both how far a restore got and what it reported.
 */
#include "core/backup_format.h"
#include "core/error.h"

#include <gtest/gtest.h>

namespace otterterm::backup {
namespace {

// Renders an absent id or text as "-" so a missing value still shows up as its own word in the
// step line.
std::string opt(const std::optional<Id>& id) {
    return id ? std::to_string(*id) : "-";
}

std::string opt(const std::optional<std::string>& text) {
    return text ? *text : "-";
}

// Tries the five other alternatives in turn and falls through to SetSetting, so each variant kind
// gets a distinct leading word ("group", "identity", "host", "jump", "snippet", "setting").
std::string describe(const RestoreStep& step) {
    if (auto* g = std::get_if<AddGroup>(&step))
        return "group " + g->name + (g->collapsed ? " collapsed" : "");
    if (auto* i = std::get_if<AddIdentity>(&step))
        return "identity " + i->label + " " + i->kind + " " + opt(i->keyType) + " " + opt(i->publicKey) +
               " " + i->secret + " " + opt(i->passphrase);
    if (auto* s = std::get_if<AddServer>(&step))
        return "host " + s->label + " " + s->username + "@" + s->host + ":" + std::to_string(s->port) +
               " id=" + opt(s->identityId) + " group=" + opt(s->groupId) + (s->useMosh ? " mosh" : "");
    if (auto* j = std::get_if<SetJumpServer>(&step))
        return "jump " + std::to_string(j->serverId) + " via " + std::to_string(j->jumpServerId);
    if (auto* n = std::get_if<AddSnippet>(&step))
        return "snippet " + n->label + " " + n->command;
    const auto& setting = std::get<SetSetting>(step);
    return "setting " + setting.key + "=" + setting.value;
}

// Outcome of one play run: the described steps in the order they came, the restore's summary, and
// the exception text if one was thrown.
struct Played {
    std::vector<std::string> steps;
    std::string summary;
    std::string error; // empty when the restore finished
};

// Plays the restore against a pretend database that hands out ids 101, 102, ...
Played play(std::string_view inner) {
    Played run;
    // Starting at 101 keeps the new ids apart from the small ids used inside the backups, so an
    // expectation shows whether an old id was mapped.
    Id nextId = 101;
    try {
        Restore restore(inner);
        while (auto step = restore.next()) {
            run.steps.push_back(describe(*step));
            // Only groups, identities and hosts get created() calls, and each comes before the
            // next next(). The later steps in the restore test refer to these new ids, for example
            // host id=104 and jump 107 via 105.
            if (std::holds_alternative<AddGroup>(*step) || std::holds_alternative<AddIdentity>(*step) ||
                std::holds_alternative<AddServer>(*step))
                restore.created(nextId++);
        }
        // Reached only when the loop ends without throwing, so a failed run leaves summary empty.
        run.summary = restore.summary();
    } catch (const std::exception& error) {
        // Steps pushed before the throw are kept, which lets the type-error cases check how many
        // steps came before the failure.
        run.error = error.what();
    }
    return run;
}

// The members are written in a fixed order: exportedAt, groups, identities, servers, snippets,
// then settings as a key/value object. An empty optional becomes null. The server initializer maps
// in order onto id, label, host, port, username, identityId, jumpServerId, groupId, sortIndex and
// useMosh.
TEST(BackupFormatTest, WritesTheMembersInOrder) {
    Contents contents;
    contents.exportedAt = "2026-03-04T05:06:07.089";
    contents.groups = {{7, "prod", true}};
    contents.identities = {{3, "key", "key", "ed25519", "ssh-ed25519 AAAA", "PRIVATE", std::nullopt}};
    contents.servers = {{9, "web", "web.example", 2222, "me", 3, std::nullopt, 7, 0, true}};
    contents.snippets = {{"up", "uptime"}};
    contents.settings = {{"themeMode", "light"}};
    EXPECT_EQ(
        toInnerJson(contents),
        R"({"exportedAt":"2026-03-04T05:06:07.089",)"
        R"("groups":[{"id":7,"name":"prod","collapsed":true}],)"
        R"("identities":[{"id":3,"label":"key","kind":"key","keyType":"ed25519","publicKey":"ssh-ed25519 AAAA",)"
        R"("secret":"PRIVATE","passphrase":null}],)"
        R"("servers":[{"id":9,"label":"web","host":"web.example","port":2222,"username":"me","identityId":3,)"
        R"("jumpServerId":null,"groupId":7,"sortIndex":0,"useMosh":true}],)"
        R"("snippets":[{"label":"up","command":"uptime"}],"settings":{"themeMode":"light"}})");
}

// Trace: groups 5→101 and 6→102, where "yes" is not taken as collapsed and " a " keeps its spaces.
// Identity pw→103. "lost" has a null secret, so it yields no step and no id. Identity 3→104. Hosts
// run in sortIndex order, bastion→105, plain→106, target→107, and the jumps follow after all
// hosts. Bastion's identity 2, group 77 and jump 99 all name nothing restored, so they drop out.
TEST(BackupFormatTest, RestoresInOrderAndMapsOldIdsToNewOnes) {
    const Played run = play(R"({
      "groups": [{"id": 5, "name": " a ", "collapsed": true}, {"id": 6, "name": "b", "collapsed": "yes"}],
      "identities": [
        {"id": 1, "label": "pw", "kind": "password", "keyType": null, "publicKey": null, "secret": "hunter2",
         "passphrase": null},
        {"id": 2, "label": "lost", "kind": "key", "secret": null},
        {"id": 3, "label": "k", "kind": "key", "keyType": "imported", "publicKey": null, "secret": "PEM",
         "passphrase": "pp"}],
      "servers": [
        {"id": 10, "label": "target", "host": "t", "port": 22, "username": "u", "identityId": 3,
         "jumpServerId": 11, "groupId": 6, "sortIndex": 1, "useMosh": true},
        {"id": 11, "label": "bastion", "host": "b", "port": 2200, "username": "u", "identityId": 2,
         "jumpServerId": 99, "groupId": 77, "sortIndex": 0, "useMosh": null},
        {"id": 12, "label": "plain", "host": "p", "port": 22, "username": "u", "jumpServerId": 10}],
      "snippets": [{"label": "l", "command": "ls -la"}],
      "settings": {"themeMode": "light", "unknownKey": "kept"}
    })");
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.steps, (std::vector<std::string>{
                             "group  a  collapsed",
                             "group b",
                             "identity pw password - - hunter2 -",
                             "identity k key imported - PEM pp",
                             // Sorted by sortIndex, a missing one counting as 0; ids 105, 106, 107.
                             "host bastion u@b:2200 id=- group=-",
                             "host plain u@p:22 id=- group=-",
                             "host target u@t:22 id=104 group=102 mosh",
                             "jump 107 via 105",
                             "jump 106 via 107",
                             "snippet l ls -la",
                             "setting themeMode=light",
                             "setting unknownKey=kept",
                         }));
    // Two identities, not three, because the one whose secret is null produced no step.
    EXPECT_EQ(run.summary, "3 hosts, 2 groups, 2 identities, 1 snippets restored");
}

// A backup that leaves out groups and settings still restores and reports zeros. The second check
// shows that a group with only a name, and no id, is still created and counted.
TEST(BackupFormatTest, MissingGroupsAndSettingsCountAsEmpty) {
    const Played run = play(R"({"identities": [], "servers": [], "snippets": []})");
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.steps.empty());
    EXPECT_EQ(run.summary, "0 hosts, 0 groups, 0 identities, 0 snippets restored");
    // play is called again here, and only its summary is checked.
    EXPECT_EQ(play(R"({"groups":[{"name":"one"}],"identities":[],"servers":[],"snippets":[]})").summary,
              "0 hosts, 1 groups, 0 identities, 0 snippets restored");
}

// Each member is checked only when the restore reaches it, so the steps made before a bad value
// stay and stepsBefore counts them. Positions in messages start at 1. In the text-port case, the
// group and the first host both come out as steps before the second host's port is rejected.
TEST(BackupFormatTest, AValueOfTheWrongTypeStopsWhereItIsMet) {
    struct Case {
        const char* inner;
        std::size_t stepsBefore;
        const char* error;
    };
    // Input that is not an object and input that does not parse both end in the same "Not a valid
    // backup file" message.
    const Case cases[] = {
        {R"([])", 0, "Not a valid backup file"},
        {R"(not json)", 0, "Not a valid backup file"},
        {R"({"groups": {}})", 0, R"("groups" in the backup must be a list)"},
        {R"({"groups": [{"name": "a"}, {"name": 3}]})", 1, R"(Group 2 in the backup: "name" must be text)"},
        {R"({"groups": [{"name": "a"}, 4]})", 1, "Group 2 in the backup is not an object"},
        {R"({"groups": [{"name": "a"}]})", 1, R"("identities" in the backup must be a list)"},
        {R"({"identities": [{"id": "1", "label": "l", "kind": "key", "secret": "s"}]})", 0,
         R"(Identity 1 in the backup: "id" must be a whole number)"},
        {R"({"identities": [{"id": 1, "label": "l", "kind": "key", "secret": 5}]})", 0,
         R"(Identity 1 in the backup: "secret" must be text or null)"},
        {R"({"identities": [{"id": 1, "label": "l", "kind": "key", "keyType": 1, "secret": "s"}]})", 0,
         R"(Identity 1 in the backup: "keyType" must be text or null)"},
        {R"({"identities": [], "snippets": []})", 0, R"("servers" in the backup must be a list)"},
        {R"({"identities": [], "servers": [{"sortIndex": "0"}]})", 0,
         R"(Host 1 in the backup: "sortIndex" must be a whole number or null)"},
        {R"({"groups": [{"name": "g"}], "identities": [], "servers": [
            {"label": "a", "host": "h", "username": "u", "port": 22},
            {"label": "b", "host": "h", "username": "u", "port": "22"}]})",
         2, R"(Host 2 in the backup: "port" must be a whole number)"},
        {R"({"identities": [], "servers": [{"label": "a", "host": "h", "username": "u", "port": 70000}]})", 0,
         R"(Host 1 in the backup: "port" must be a port number (1-65535))"},
        {R"({"identities": [], "servers": [{"label": "a", "host": "h", "username": "u", "port": 22,
            "identityId": "x"}]})",
         0, R"(Host 1 in the backup: "identityId" must be a whole number or null)"},
        {R"({"identities": [], "servers": [{"label": "a", "host": "h", "username": "u", "port": 22,
            "useMosh": 1}]})",
         0, R"(Host 1 in the backup: "useMosh" must be true, false or null)"},
        {R"({"identities": [], "servers": [], "snippets": [{"label": "a"}]})", 0,
         R"(Snippet 1 in the backup: "command" must be text)"},
        {R"({"identities": [], "servers": [], "snippets": [], "settings": []})", 0,
         R"("settings" in the backup must be an object)"},
        {R"({"identities": [], "servers": [], "snippets": [], "settings": {"a": "1", "b": true}})", 1,
         R"(Setting "b" in the backup must be text)"},
    };
    // Each case runs on its own play; streaming c.inner names the failing input in the test
    // output.
    for (const Case& c : cases) {
        const Played run = play(c.inner);
        EXPECT_EQ(run.error, c.error) << c.inner;
        EXPECT_EQ(run.steps.size(), c.stepsBefore) << c.inner;
    }
}

} // namespace
} // namespace otterterm::backup
