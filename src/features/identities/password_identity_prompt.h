#pragma once

#include "features/identities/identity_form.h"

namespace otterterm {

// "Password identity": a label and a login password, stored exactly as typed (blanks included).
class PasswordIdentityPrompt : public IdentityForm {
    Q_OBJECT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString passwordLabel READ passwordLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
public:
    using IdentityForm::IdentityForm;

    const QString& password() const { return m_password; }
    void setPassword(const QString& text);
    const QString& passwordError() const { return m_passwordError; }
    QString passwordLabel() const { return QStringLiteral("Password"); }
    QString confirmLabel() const { return QStringLiteral("Save"); }

    // "Save": a blank label or an empty password is "Required"; otherwise the identity is stored.
    Q_INVOKABLE void submit();

protected:
    QString dialogTitle() const override { return QStringLiteral("Password identity"); }
    void clearFields() override;

private:
    QString m_password;
    QString m_passwordError;
};

} // namespace otterterm
