#pragma once

#include <QString>
#include <optional>

namespace otterterm {

// Why a private key text cannot be imported, and which field it concerns.
struct KeyProblem {
    enum class Field { privateKey, passphrase };
    Field field = Field::privateKey;
    QString text;
    bool operator==(const KeyProblem&) const = default;
};

// Reads every key of the text with the reader that sessions use, so a key that would fail at
// connect time is refused now: none when all of them read. Slow for encrypted keys (their key
// derivation); run it off the UI thread.
std::optional<KeyProblem> checkPrivateKey(const QString& text, const QString& passphrase);

} // namespace otterterm
