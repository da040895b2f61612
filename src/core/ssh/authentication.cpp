#include "core/ssh/authentication.h"

#include "core/ssh/key_text.h"

#include <openssl/crypto.h>

namespace otterterm::ssh {

namespace {

// Overwrites a copy of a key or a password before its memory goes back to the allocator.
void wipe(std::string& secret) {
    OPENSSL_cleanse(secret.data(), secret.size());
}

} // namespace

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

// Keyboard-interactive answered with the password: servers that take passwords only this way ask
// one question with echo off. Rounds without questions (PAM ends with one) are answered empty; any
// other question has nobody to answer it here, so the method is given up.
AuthResult keyboardInteractive(ssh_session session, const std::string& password) {
    int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    while (rc == SSH_AUTH_INFO) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session);
        if (prompts == 1) {
            char echo = 1;
            ssh_userauth_kbdint_getprompt(session, 0, &echo);
            if (echo || ssh_userauth_kbdint_setanswer(session, 0, password.c_str()) < 0)
                return AuthResult::refused;
        } else if (prompts != 0) {
            return AuthResult::refused;
        }
        rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    return outcome(rc);
}

AuthResult passwordMethods(ssh_session session, const QString& password) {
    std::string text = password.toStdString();
    AuthResult result = outcome(ssh_userauth_password(session, nullptr, text.c_str()));
    // The refusal lists the methods that can go on.
    if (result == AuthResult::refused && (ssh_userauth_list(session, nullptr) & SSH_AUTH_METHOD_INTERACTIVE))
        result = keyboardInteractive(session, text);
    wipe(text);
    return result;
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

AuthResult authenticate(ssh_session session, const std::optional<std::string>& agentSocket,
                        const PrivateKeys& keys, const std::optional<QString>& password) {
    if (agentSocket) {
        const AuthResult result = agentKeys(session, *agentSocket);
        if (result != AuthResult::refused)
            return result;
    }
    for (ssh_key key : keys.keys()) {
        const AuthResult result = outcome(ssh_userauth_publickey(session, nullptr, key));
        if (result != AuthResult::refused)
            return result;
    }
    if (password) {
        const AuthResult result = passwordMethods(session, *password);
        if (result != AuthResult::refused)
            return result;
    }
    return outcome(ssh_userauth_none(session, nullptr));
}

} // namespace otterterm::ssh
