#pragma once

#include "core/secret_store.h"

#include <QCoroTask>
#include <QString>

namespace otterterm {

// The platform's biometric authentication.
class Biometrics {
public:
    virtual ~Biometrics() = default;
    // Whether this device supports local user authentication.
    virtual QCoro::Task<bool> supported() = 0;
    virtual QCoro::Task<bool> authenticate(QString reason) = 0;
};

// A desktop without a standard biometric API: never supported, never authenticates.
class NoBiometrics : public Biometrics {
public:
    QCoro::Task<bool> supported() override { co_return false; }
    QCoro::Task<bool> authenticate(QString) override { co_return false; }
};

// The PIN lock: a salted SHA-256 verifier and the biometric preference in the secure store. The
// PIN itself is never stored; "applock.hash" being present is what makes the lock on.
class AppLock {
public:
    AppLock(SecretStore& store, Biometrics& biometrics)
        : m_store(store)
        , m_biometrics(biometrics) {}

    QCoro::Task<bool> enabled();
    // A fresh salt every time, so the same PIN never gives the same verifier twice.
    QCoro::Task<> setPin(QString pin);
    // False when the salt or the verifier is missing.
    QCoro::Task<bool> verify(QString pin);
    // Removes the salt, the verifier and the biometric preference.
    QCoro::Task<> disable();
    // Any error counts as unavailable.
    QCoro::Task<bool> biometricsAvailable();
    QCoro::Task<bool> biometricEnabled();
    QCoro::Task<> setBiometricEnabled(bool on);
    // Any error counts as a refusal.
    QCoro::Task<bool> authenticateBiometric();

    // Lower-case hex SHA-256 of the UTF-8 of salt, ":" and pin.
    static QString hashPin(const QString& pin, const QString& salt);

    static inline const QString saltKey = QStringLiteral("applock.salt");
    static inline const QString hashKey = QStringLiteral("applock.hash");
    static inline const QString biometricKey = QStringLiteral("applock.biometric");

private:
    // 16 random bytes as padded Base64.
    static QString randomSalt();

    SecretStore& m_store;
    Biometrics& m_biometrics;
};

} // namespace otterterm
