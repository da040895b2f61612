#include "features/identities/private_key_check.h"

#include "core/ssh/authentication.h"
#include "core/ssh/key_text.h"

#include <algorithm>

namespace otterterm {

std::optional<KeyProblem> checkPrivateKey(const QString& text, const QString& passphrase) {
    ssh::PrivateKeys keys;
    const auto failure = keys.load(text, passphrase.isEmpty() ? std::nullopt : std::optional(passphrase));
    if (!failure)
        return std::nullopt;
    const auto blocks = ssh::splitPemBlocks(text.toStdString());
    const bool encrypted = std::any_of(blocks.begin(), blocks.end(), [](const std::string& block) {
        return ssh::isEncryptedKeyBlock(block);
    });
    return KeyProblem{encrypted ? KeyProblem::Field::passphrase : KeyProblem::Field::privateKey,
                      QString::fromStdString(*failure)};
}

} // namespace otterterm
