#include "features/identities/password_identity_prompt.h"

namespace otterterm {

void PasswordIdentityPrompt::setPassword(const QString& text) {
    if (text == m_password)
        return;
    m_password = text;
    notify();
}

void PasswordIdentityPrompt::clearFields() {
    m_password.clear();
    m_passwordError.clear();
}

void PasswordIdentityPrompt::submit() {
    if (!isOpen() || busy())
        return;
    setLabelError(label().trimmed().isEmpty() ? QStringLiteral("Required") : QString());
    m_passwordError = m_password.isEmpty() ? QStringLiteral("Required") : QString();
    const bool checked = labelError().isEmpty() && m_passwordError.isEmpty();
    notify();
    if (!checked)
        return;
    IdentitiesCompanion row;
    row.label = label().trimmed();
    row.kind = QStringLiteral("password");
    row.keyType = std::optional<QString>();
    row.publicKey = std::optional<QString>();
    setBusy(true);
    store(question(), row, m_password, std::nullopt, QStringLiteral("Failed to save identity: "));
}

} // namespace otterterm
