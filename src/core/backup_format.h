#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The inner JSON of a backup: written from plain entries, and read back as the writes that restore
// it, one step at a time, so that the caller can run each write and feed the new row id back.
namespace otterterm::backup {

using Id = std::int64_t;

struct GroupEntry {
    Id id = 0;
    std::string name;
    bool collapsed = false;
};

struct IdentityEntry {
    Id id = 0;
    std::string label;
    std::string kind;
    std::optional<std::string> keyType;
    std::optional<std::string> publicKey;
    std::optional<std::string> secret;
    std::optional<std::string> passphrase;
};

struct ServerEntry {
    Id id = 0;
    std::string label;
    std::string host;
    int port = 22;
    std::string username;
    std::optional<Id> identityId;
    std::optional<Id> jumpServerId;
    std::optional<Id> groupId;
    int sortIndex = 0;
    bool useMosh = false;
};

struct SnippetEntry {
    std::string label;
    std::string command;
};

struct Contents {
    std::string exportedAt;
    std::vector<GroupEntry> groups;
    std::vector<IdentityEntry> identities;
    std::vector<ServerEntry> servers;
    std::vector<SnippetEntry> snippets;
    std::vector<std::pair<std::string, std::string>> settings;
};

std::string toInnerJson(const Contents& contents);

// The writes of a restore. After an Add step the caller reports the new row's id with created().
struct AddGroup {
    std::string name;
    bool collapsed = false;
};
struct AddIdentity {
    std::string label;
    std::string kind;
    std::optional<std::string> keyType;
    std::optional<std::string> publicKey;
    std::string secret;
    std::optional<std::string> passphrase;
};
struct AddServer {
    std::string label;
    std::string host;
    int port = 22;
    std::string username;
    std::optional<Id> identityId; // already the new id
    std::optional<Id> groupId;    // already the new id
    bool useMosh = false;
};
struct SetJumpServer {
    Id serverId;     // new id
    Id jumpServerId; // new id
};
struct AddSnippet {
    std::string label;
    std::string command;
};
struct SetSetting {
    std::string key;
    std::string value;
};
using RestoreStep = std::variant<AddGroup, AddIdentity, AddServer, SetJumpServer, AddSnippet, SetSetting>;

// Walks the inner JSON in restore order: groups, identities, hosts, jump links, snippets, settings.
// A value of the wrong type throws Error when it is met, so the steps before it stand.
class Restore {
public:
    // Throws FormatError when the text is not a JSON object.
    explicit Restore(std::string_view innerJson);

    std::optional<RestoreStep> next();
    void created(Id newId);
    // "<h> hosts, <g> groups, <i> identities, <s> snippets restored"
    std::string summary() const;

private:
    enum class Phase { groups, identities, servers, jumps, snippets, settings, done };

    const nlohmann::ordered_json& section(const char* name, bool missingIsEmpty);
    std::optional<RestoreStep> groupStep(std::size_t index);
    std::optional<RestoreStep> identityStep(std::size_t index);
    RestoreStep serverStep(std::size_t position);
    std::optional<RestoreStep> jumpStep(std::size_t position) const;
    void enter(Phase phase);
    // The next created() maps oldId (when there is one) to the new row's id in ids.
    void expectCreated(std::map<Id, Id>& ids, std::optional<Id> oldId);

    nlohmann::ordered_json m_inner;
    Phase m_phase = Phase::groups;
    const nlohmann::ordered_json* m_items = nullptr;
    std::vector<std::size_t> m_sortedServers; // positions in "servers", by sortIndex
    std::size_t m_index = 0;
    std::optional<Id> m_pendingOldId;
    std::map<Id, Id>* m_pendingMap = nullptr;
    std::map<Id, Id> m_groupIds;
    std::map<Id, Id> m_identityIds;
    std::map<Id, Id> m_serverIds;
    std::size_t m_groupCount = 0;
    std::size_t m_serverCount = 0;
    std::size_t m_snippetCount = 0;
};

} // namespace otterterm::backup
