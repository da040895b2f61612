#pragma once

#include "core/ssh/ssh_connection.h"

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

// questions: a keyboard-interactive round waits for the user's answers.
enum class AuthResult { accepted, refused, connectionLost, questions };

// The user authentication of one connection, on its I/O thread: public key (the keys of the agent at
// agentSocket when one is given, then each key in order), then the password if one is given, then
// keyboard-interactive when the server lists it, then "none".
// Keyboard-interactive answers a lone echo-off password question with the password, once; any other
// round is handed out when the user can be asked, and the login waits for answer().
class Authentication {
public:
    Authentication(ssh_session session, std::optional<QString> password, bool canAskUser);
    ~Authentication();
    Authentication(const Authentication&) = delete;
    Authentication& operator=(const Authentication&) = delete;

    AuthResult start(const std::optional<std::string>& agentSocket, const PrivateKeys& keys);
    // The answers to the round handed out, in order; wiped once given to libssh.
    AuthResult answer(std::vector<std::string>& answers);
    // The round waiting after `questions`.
    const KbdInteractiveRound& round() const { return m_round; }

private:
    AuthResult afterPassword();
    // Goes on through keyboard-interactive rounds from libssh's last answer rc.
    AuthResult rounds(int rc);
    // Keyboard-interactive has ended with this result.
    AuthResult afterRounds(AuthResult result);
    bool passwordAnswers(int questions);
    void takeRound(int questions);

    ssh_session m_session;
    std::optional<std::string> m_password;
    bool m_canAskUser;
    bool m_triedNone = false;
    KbdInteractiveRound m_round;
};

} // namespace otterterm::ssh
