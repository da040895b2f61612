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

AuthResult authenticate(ssh_session session, const PrivateKeys& keys,
                        const std::optional<QString>& password) {
    // Each method either logs in, is refused (try the next) or loses the connection.
    auto outcome = [](int rc) {
        return rc == SSH_AUTH_SUCCESS ? AuthResult::accepted
               : rc == SSH_AUTH_ERROR ? AuthResult::connectionLost
                                      : AuthResult::refused;
    };
    for (ssh_key key : keys.keys()) {
        const AuthResult result = outcome(ssh_userauth_publickey(session, nullptr, key));
        if (result != AuthResult::refused)
            return result;
    }
    if (password) {
        std::string text = password->toStdString();
        const AuthResult result = outcome(ssh_userauth_password(session, nullptr, text.c_str()));
        wipe(text);
        if (result != AuthResult::refused)
            return result;
    }
    return outcome(ssh_userauth_none(session, nullptr));
}

} // namespace otterterm::ssh
