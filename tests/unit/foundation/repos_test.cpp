#include "core/error.h"
#include "core/run_blocking.h"
#include "test_repos.h"

#include <gtest/gtest.h>

namespace otterterm {
namespace {

// Labels of a group's hosts in display order, each with its sort index.
QStringList layoutOf(ServersRepo& servers, std::optional<qint64> group) {
    QStringList out;
    for (const Server& host : runBlocking(servers.inGroup(group)))
        out << QStringLiteral("%1:%2").arg(host.label).arg(host.sortIndex);
    return out;
}

class ReposTest : public ::testing::Test, protected test::TestRepos {
protected:
    qint64 addHost(const QString& label, std::optional<qint64> group = std::nullopt) {
        ServersCompanion row;
        row.label = label;
        row.host = label + ".example";
        row.username = "u";
        if (group)
            row.groupId = std::optional<qint64>(group);
        return runBlocking(servers.add(row));
    }
    qint64 addGroup(const QString& name) { return runBlocking(groups.add(name)); }
    QStringList layout(std::optional<qint64> group) { return layoutOf(servers, group); }
};

TEST_F(ReposTest, AddAppendsPerGroupUnlessAnIndexIsGiven) {
    const qint64 g = addGroup("prod");
    addHost("a");
    addHost("b");
    addHost("c", g);
    ServersCompanion explicitIndex;
    explicitIndex.label = "d";
    explicitIndex.host = "d";
    explicitIndex.username = "u";
    explicitIndex.sortIndex = 7;
    runBlocking(servers.add(explicitIndex));
    EXPECT_EQ(layout(std::nullopt), QStringList({"a:0", "b:1", "d:7"}));
    EXPECT_EQ(layout(g), QStringList({"c:0"}));
}

TEST_F(ReposTest, AddsStartedTogetherTakeTheirOwnIndexes) {
    ServersCompanion a, b;
    for (auto [row, label] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
        row->label = label;
        row->host = "h";
        row->username = "u";
    }
    auto addA = servers.add(a);
    auto addB = servers.add(b);
    auto addG1 = groups.add("g1");
    auto addG2 = groups.add("g2");
    runBlocking(std::move(addA));
    runBlocking(std::move(addB));
    runBlocking(std::move(addG1));
    runBlocking(std::move(addG2));
    EXPECT_EQ(layout(std::nullopt), QStringList({"a:0", "b:1"}));
    QList<int> groupIndexes;
    for (const HostGroup& group : runBlocking(groups.getAll()))
        groupIndexes << group.sortIndex;
    EXPECT_EQ(groupIndexes, QList<int>({0, 1}));
}

TEST_F(ReposTest, EqualIndexesFallBackToLabelInCodeUnitOrder) {
    for (const char* label : {"apple", "Zebra"}) {
        ServersCompanion row;
        row.label = label;
        row.host = "h";
        row.username = "u";
        row.sortIndex = 0;
        runBlocking(servers.add(row));
    }
    EXPECT_EQ(layout(std::nullopt), QStringList({"Zebra:0", "apple:0"}));
}

TEST_F(ReposTest, MoveToGroupClampsTheIndexAndRenumbersBothGroups) {
    struct Case {
        const char* name;
        std::optional<int> index;
        QStringList target;
    };
    const Case cases[] = {
        {"no index appends", std::nullopt, {"x:0", "y:1", "m:2"}},
        {"too large appends", 99, {"x:0", "y:1", "m:2"}},
        {"negative goes first", -3, {"m:0", "x:1", "y:2"}},
        {"middle", 1, {"x:0", "m:1", "y:2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestRepos fresh;
        const qint64 a = runBlocking(fresh.groups.add("A"));
        const qint64 b = runBlocking(fresh.groups.add("B"));
        auto add = [&](const char* label, qint64 group) {
            ServersCompanion row;
            row.label = label;
            row.host = "h";
            row.username = "u";
            row.groupId = std::optional<qint64>(group);
            return runBlocking(fresh.servers.add(row));
        };
        add("k", a);
        const qint64 m = add("m", a);
        add("n", a);
        add("x", b);
        add("y", b);
        runBlocking(fresh.servers.moveToGroup(m, b, c.index));
        EXPECT_EQ(layoutOf(fresh.servers, a), QStringList({"k:0", "n:1"}));
        EXPECT_EQ(layoutOf(fresh.servers, b), c.target);
    }
}

TEST_F(ReposTest, MoveWithinTheSameGroupAndOfAMissingHost) {
    addHost("a");
    addHost("b");
    const qint64 c = addHost("c");
    runBlocking(servers.moveToGroup(c, std::nullopt, 0));
    EXPECT_EQ(layout(std::nullopt), QStringList({"c:0", "a:1", "b:2"}));
    EXPECT_THROW(runBlocking(servers.moveToGroup(999, std::nullopt, 0)), Error);
    EXPECT_EQ(layout(std::nullopt), QStringList({"c:0", "a:1", "b:2"}));
}

TEST_F(ReposTest, RemovingAHostClosesTheGap) {
    addHost("a");
    const qint64 b = addHost("b");
    addHost("c");
    runBlocking(servers.remove(b));
    EXPECT_EQ(layout(std::nullopt), QStringList({"a:0", "c:1"}));
    EXPECT_THROW(runBlocking(servers.remove(b)), Error);
}

TEST_F(ReposTest, DeletingAGroupAppendsItsHostsToTheUngrouped) {
    const qint64 g = addGroup("  ops  ");
    addHost("u1");
    addHost("u2");
    addHost("g1", g);
    addHost("g2", g);
    EXPECT_EQ(runBlocking(groups.getAll()).value(0).name, "ops");
    runBlocking(groups.remove(g));
    EXPECT_EQ(layout(std::nullopt), QStringList({"u1:0", "u2:1", "g1:2", "g2:3"}));
    EXPECT_TRUE(runBlocking(groups.getAll()).isEmpty());
}

TEST_F(ReposTest, GroupsAppendAndReorder) {
    const qint64 a = addGroup("a");
    const qint64 b = addGroup("b");
    const qint64 c = addGroup("a"); // names need not be unique
    runBlocking(groups.reorder({c, a, b}));
    QList<qint64> order;
    for (const HostGroup& group : runBlocking(groups.getAll()))
        order << group.id;
    EXPECT_EQ(order, QList<qint64>({c, a, b}));
    runBlocking(groups.setCollapsed(a, true));
    runBlocking(groups.rename(999, "missing")); // changes nothing, does not fail
    EXPECT_TRUE(runBlocking(groups.getAll())[1].collapsed);
}

TEST_F(ReposTest, IdentitySecretsAreWrittenAndRemovedWithTheRow) {
    IdentitiesCompanion password;
    password.label = "pw";
    password.kind = "password";
    const qint64 p = runBlocking(identities.add(password, "hunter2", QString()));
    EXPECT_EQ(secrets.items().keys(), QStringList({SecretKeys::identitySecret(p)}));
    EXPECT_EQ(runBlocking(identities.readPassphrase(p)), std::nullopt);

    IdentitiesCompanion key;
    key.label = "key";
    key.kind = "key";
    key.keyType = std::optional<QString>("imported");
    const qint64 k = runBlocking(identities.add(key, "-----BEGIN...", QString("secret phrase")));
    EXPECT_EQ(runBlocking(identities.readPassphrase(k)), "secret phrase");

    const qint64 host1 = addHost("one");
    const qint64 host2 = addHost("two");
    for (qint64 host : {host1, host2}) {
        ServersCompanion row;
        row.identityId = std::optional<qint64>(k);
        runBlocking(servers.update(host, row));
    }
    runBlocking(identities.remove(k));
    EXPECT_EQ(runBlocking(servers.getById(host1)).identityId, std::nullopt);
    EXPECT_EQ(runBlocking(servers.getById(host2)).identityId, std::nullopt);
    EXPECT_FALSE(secrets.items().contains(SecretKeys::identitySecret(k)));
    EXPECT_FALSE(secrets.items().contains(SecretKeys::identityPassphrase(k)));
    EXPECT_THROW(runBlocking(identities.getById(k)), Error);
}

TEST_F(ReposTest, AStoreFailureLeavesNoIdentityRow) {
    secrets.setFailure(QString("No secret store available: locked"));
    IdentitiesCompanion row;
    row.label = "pw";
    row.kind = "password";
    try {
        runBlocking(identities.add(row, "pw"));
        FAIL() << "expected an error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "No secret store available: locked");
    }
    EXPECT_TRUE(runBlocking(identities.getAll()).isEmpty());
}

// A store that takes the key but refuses its passphrase, as a keyring locked in between would.
class PassphraseRefusingStore : public InMemorySecretStore {
public:
    QCoro::Task<> write(QString key, QString value) override {
        if (key.endsWith(".passphrase"))
            throw Error("No secret store available: locked");
        co_await InMemorySecretStore::write(key, value);
    }
};

TEST_F(ReposTest, APassphraseThatCannotBeStoredLeavesNeitherRowNorKey) {
    PassphraseRefusingStore store;
    IdentitiesRepo refusing(database, store);
    IdentitiesCompanion row;
    row.label = "key";
    row.kind = "key";
    EXPECT_THROW(runBlocking(refusing.add(row, "-----BEGIN...", QString("phrase"))), Error);
    EXPECT_TRUE(runBlocking(identities.getAll()).isEmpty());
    EXPECT_TRUE(store.items().isEmpty());
}

TEST_F(ReposTest, TouchSetsTheLastUseToNow) {
    const qint64 id = addHost("a");
    runBlocking(servers.touch(id));
    const Server host = runBlocking(servers.getById(id));
    ASSERT_TRUE(host.lastUsedAt);
    EXPECT_NEAR(host.lastUsedAt->toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch(), 2);
}

SnippetsCompanion snippetRow(std::optional<QString> label, std::optional<QString> command) {
    SnippetsCompanion row;
    row.label = label;
    row.command = command;
    return row;
}

TEST_F(ReposTest, SnippetsAreWatchedInLabelOrderAndUpdatedOnlyInTheColumnsGiven) {
    QStringList seen;
    snippets.watchAll(&database, [&](const QList<Snippet>& list) {
        seen.clear();
        for (const Snippet& s : list)
            seen << s.label + "=" + s.command;
    });
    const qint64 b = runBlocking(snippets.add(snippetRow("b", "uptime")));
    runBlocking(snippets.add(snippetRow("a", "ls -la\npwd")));
    ASSERT_TRUE(test::waitUntil([&] {
        return seen == QStringList{"a=ls -la\npwd", "b=uptime"};
    })) << seen.join(" | ").toStdString();

    // Only the command is given: the label stays; the new label sorts the row last.
    runBlocking(snippets.update(b, snippetRow(std::nullopt, "uptime -p")));
    runBlocking(snippets.update(b, snippetRow("c", std::nullopt)));
    ASSERT_TRUE(test::waitUntil([&] {
        return seen == QStringList{"a=ls -la\npwd", "c=uptime -p"};
    })) << seen.join(" | ").toStdString();
    const QList<Snippet> all = runBlocking(snippets.getAll());
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0].createdAt.isValid());

    runBlocking(snippets.remove(b));
    ASSERT_TRUE(test::waitUntil([&] { return seen == QStringList{"a=ls -la\npwd"}; }));
}

TEST_F(ReposTest, ASnippetWithoutLabelOrCommandIsRefusedAndMissingIdsChangeNothing) {
    for (const auto& row : {snippetRow(std::nullopt, "ls"), snippetRow("list", std::nullopt)}) {
        EXPECT_THROW(runBlocking(snippets.add(row)), ValidationError) << row.toString().toStdString();
    }
    EXPECT_TRUE(runBlocking(snippets.getAll()).isEmpty());

    const qint64 id = runBlocking(snippets.add(snippetRow("list", "ls")));
    EXPECT_NO_THROW(runBlocking(snippets.update(id + 1, snippetRow("other", "pwd"))));
    EXPECT_NO_THROW(runBlocking(snippets.remove(id + 1)));
    const QList<Snippet> all = runBlocking(snippets.getAll());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].label, "list");
    EXPECT_EQ(all[0].command, "ls");
}

} // namespace
} // namespace otterterm
