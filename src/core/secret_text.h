#pragma once

#include <QString>
#include <openssl/crypto.h>
#include <string>

namespace otterterm {

// Overwrites a secret before its memory goes back to the allocator.
inline void wipe(std::string& secret) {
    OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

// Only a text whose buffer no other copy shares is overwritten: the last copy's owner wipes it.
inline void wipe(QString& secret) {
    if (!secret.isEmpty() && secret.isDetached())
        OPENSSL_cleanse(secret.data(), static_cast<size_t>(secret.size()) * sizeof(QChar));
    secret.clear();
}

} // namespace otterterm
