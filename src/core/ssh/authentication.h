#pragma once

#include <QString>
#include <libssh/libssh.h>
#include <optional>
#include <string>
#include <vector>

namespace otterterm::ssh {

// The private keys of one login, parsed from key text (which may hold several keys) before the key
// exchange, so an unreadable key fails before anything is sent. Freed on destruction.
class PrivateKeys {
public:
    PrivateKeys() = default;
    ~PrivateKeys() { clear(); }
    PrivateKeys(const PrivateKeys&) = delete;
    PrivateKeys& operator=(const PrivateKeys&) = delete;

    // Parses each key of the text; on failure the reason, and no key is kept.
    std::optional<std::string> load(const QString& pemText, const std::optional<QString>& passphrase);
    const std::vector<ssh_key>& keys() const { return m_keys; }
    void clear();

private:
    std::optional<std::string> loadBlocks(const std::vector<std::string>& blocks,
                                          const std::optional<std::string>& phrase);

    std::vector<ssh_key> m_keys;
};

enum class AuthResult { accepted, refused, connectionLost };

// Public key (the keys of the agent at agentSocket when one is given, then each key in order), then
// the password if one is given (also through keyboard-interactive when the server offers that), then
// "none".
AuthResult authenticate(ssh_session session, const std::optional<std::string>& agentSocket,
                        const PrivateKeys& keys, const std::optional<QString>& password);

} // namespace otterterm::ssh
