#include "core/ssh/authentication.h"

#include "core/ssh/key_text.h"

namespace otterterm::ssh {

std::optional<std::string> PrivateKeys::load(const QString& pemText,
                                             const std::optional<QString>& passphrase) {
    clear();
    if (pemText.trimmed().isEmpty())
        return std::nullopt;
    const auto blocks = splitPemBlocks(pemText.toStdString());
    if (blocks.empty())
        return "The key text holds no private key";
    const std::optional<std::string> phrase =
        passphrase ? std::optional(passphrase->toStdString()) : std::nullopt;
    for (const auto& block : blocks) {
        const bool encrypted = isEncryptedKeyBlock(block);
        std::optional<std::string> failure;
        if (encrypted && (!phrase || phrase->empty())) {
            failure = "The private key is protected by a passphrase, but no passphrase was given";
        } else {
            ssh_key key = nullptr;
            const int rc = ssh_pki_import_privkey_base64(block.c_str(), phrase ? phrase->c_str() : nullptr,
                                                         nullptr, nullptr, &key);
            if (rc == SSH_OK && key)
                m_keys.push_back(key);
            else
                failure = encrypted ? "Wrong passphrase for the private key"
                                    : "The private key could not be read (unsupported or damaged key)";
        }
        if (failure) {
            clear();
            return failure;
        }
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
        const std::string text = password->toStdString();
        const AuthResult result = outcome(ssh_userauth_password(session, nullptr, text.c_str()));
        if (result != AuthResult::refused)
            return result;
    }
    return outcome(ssh_userauth_none(session, nullptr));
}

} // namespace otterterm::ssh
