#include "core/ssh/authentication.h"

#include "core/secret_text.h"
#include "core/ssh/key_text.h"

#include <algorithm>
#include <cctype>

namespace otterterm::ssh {

std::optional<std::string> PrivateKeys::load(const QString& pemText,
                                             const std::optional<QString>& passphrase) {
    clear();
    if (pemText.trimmed().isEmpty())
        return std::nullopt;
    std::string text = pemText.toStdString();
    auto blocks = splitPemBlocks(text);
    wipe(text);
    std::optional<std::string> phrase = passphrase ? std::optional(passphrase->toStdString()) : std::nullopt;
    const auto failure = loadBlocks(blocks, phrase);
    for (auto& block : blocks)
        wipe(block);
    if (phrase)
        wipe(*phrase);
    if (failure)
        clear();
    return failure;
}

std::optional<std::string> PrivateKeys::loadBlocks(const std::vector<std::string>& blocks,
                                                   const std::optional<std::string>& phrase) {
    if (blocks.empty())
        return "The key text holds no private key";
    for (const auto& block : blocks) {
        const bool encrypted = isEncryptedKeyBlock(block);
        if (encrypted && (!phrase || phrase->empty()))
            return "The private key is protected by a passphrase, but no passphrase was given";
        ssh_key key = nullptr;
        const int rc = ssh_pki_import_privkey_base64(block.c_str(), phrase ? phrase->c_str() : nullptr,
                                                     nullptr, nullptr, &key);
        if (rc != SSH_OK || !key)
            return encrypted ? "Wrong passphrase for the private key"
                             : "The private key could not be read (unsupported or damaged key)";
        m_keys.push_back(key);
    }
    return std::nullopt;
}

void PrivateKeys::clear() {
    for (ssh_key key : m_keys)
        ssh_key_free(key);
    m_keys.clear();
}

namespace {

// Each method either logs in, is refused (try the next) or loses the connection.
AuthResult outcome(int rc) {
    return rc == SSH_AUTH_SUCCESS ? AuthResult::accepted
           : rc == SSH_AUTH_ERROR ? AuthResult::connectionLost
                                  : AuthResult::refused;
}

bool mentionsPassword(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("password") != std::string::npos;
}

QString textOf(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

// Each key the agent holds, in its order. An agent that cannot sign (it went away, or its user
// declined) fails the method, not the connection.
AuthResult agentKeys(ssh_session session, const std::string& socketPath) {
    if (socketPath.empty() ||
        ssh_options_set(session, SSH_OPTIONS_IDENTITY_AGENT, socketPath.c_str()) != SSH_OK)
        return AuthResult::refused;
    const AuthResult result = outcome(ssh_userauth_agent(session, nullptr));
    if (result == AuthResult::connectionLost && ssh_is_connected(session))
        return AuthResult::refused;
    return result;
}

} // namespace

Authentication::Authentication(ssh_session session, std::optional<QString> password, bool canAskUser)
    : m_session(session)
    , m_canAskUser(canAskUser) {
    if (password) {
        m_password = password->toStdString();
        wipe(*password);
    }
}

Authentication::~Authentication() {
    if (m_password)
        wipe(*m_password);
}

AuthResult Authentication::start(const std::optional<std::string>& agentSocket, const PrivateKeys& keys) {
    if (agentSocket) {
        const AuthResult result = agentKeys(m_session, *agentSocket);
        if (result != AuthResult::refused)
            return result;
    }
    for (ssh_key key : keys.keys()) {
        const AuthResult result = outcome(ssh_userauth_publickey(m_session, nullptr, key));
        if (result != AuthResult::refused)
            return result;
    }
    if (m_password) {
        const AuthResult result = outcome(ssh_userauth_password(m_session, nullptr, m_password->c_str()));
        if (result != AuthResult::refused)
            return result;
        // The refusal lists the methods that can go on. A server that takes passwords has checked
        // this one, so keyboard-interactive does not send it again.
        if (ssh_userauth_list(m_session, nullptr) & SSH_AUTH_METHOD_PASSWORD) {
            wipe(*m_password);
            m_password.reset();
        }
    }
    if (!ssh_userauth_list(m_session, nullptr)) {
        // Nothing refused yet (no key was offered): "none" tells which methods the server takes.
        m_triedNone = true;
        const AuthResult result = outcome(ssh_userauth_none(m_session, nullptr));
        if (result != AuthResult::refused)
            return result;
    }
    return afterPassword();
}

AuthResult Authentication::afterPassword() {
    const bool offered = ssh_userauth_list(m_session, nullptr) & SSH_AUTH_METHOD_INTERACTIVE;
    if (offered && (m_password || m_canAskUser))
        return afterRounds(rounds(ssh_userauth_kbdint(m_session, nullptr, nullptr)));
    return afterRounds(AuthResult::refused);
}

AuthResult Authentication::rounds(int rc) {
    while (rc == SSH_AUTH_INFO) {
        // PAM ends with a round without questions, answered empty.
        const int questions = ssh_userauth_kbdint_getnprompts(m_session);
        if (questions > 0 && !passwordAnswers(questions)) {
            if (!m_canAskUser)
                return AuthResult::refused;
            takeRound(questions);
            return AuthResult::questions;
        }
        rc = ssh_userauth_kbdint(m_session, nullptr, nullptr);
    }
    return outcome(rc);
}

AuthResult Authentication::afterRounds(AuthResult result) {
    if (result != AuthResult::refused || m_triedNone)
        return result;
    return outcome(ssh_userauth_none(m_session, nullptr));
}

// Servers that take passwords only through keyboard-interactive ask one echo-off question about it.
// The password answers once: a second such question (a second factor, or a retry after a wrong
// password) goes to the user.
bool Authentication::passwordAnswers(int questions) {
    if (!m_password || questions != 1)
        return false;
    char echo = 1;
    const char* text = ssh_userauth_kbdint_getprompt(m_session, 0, &echo);
    if (echo || !text || !mentionsPassword(text) ||
        ssh_userauth_kbdint_setanswer(m_session, 0, m_password->c_str()) < 0)
        return false;
    wipe(*m_password);
    m_password.reset();
    return true;
}

void Authentication::takeRound(int questions) {
    m_round = {textOf(ssh_userauth_kbdint_getname(m_session)),
               textOf(ssh_userauth_kbdint_getinstruction(m_session)),
               {}};
    for (int i = 0; i < questions; ++i) {
        char echo = 0;
        const char* text = ssh_userauth_kbdint_getprompt(m_session, static_cast<unsigned>(i), &echo);
        m_round.questions.push_back({textOf(text), echo != 0});
    }
}

AuthResult Authentication::answer(std::vector<std::string>& answers) {
    bool given = true;
    for (size_t i = 0; i < m_round.questions.size(); ++i) {
        const char* text = i < answers.size() ? answers[i].c_str() : "";
        given = ssh_userauth_kbdint_setanswer(m_session, static_cast<unsigned>(i), text) >= 0 && given;
    }
    for (std::string& text : answers)
        wipe(text);
    m_round = {};
    if (!given)
        return afterRounds(AuthResult::refused);
    return afterRounds(rounds(ssh_userauth_kbdint(m_session, nullptr, nullptr)));
}

} // namespace otterterm::ssh
