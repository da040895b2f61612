#pragma once

#include "features/hosts/hosts_services.h"
#include "features/identities/generate_key_prompt.h"
#include "features/identities/import_key_prompt.h"
#include "features/identities/password_identity_prompt.h"
#include "features/identities/public_key_prompt.h"
#include "features/prompts/confirm_prompt.h"

#include <QObject>
#include <QVariantList>

namespace otterterm {

class FileDialogs;

// What the identities screen opens: the add menu (a sheet at the bottom of the window) with its
// three dialogs, the public-key dialog and the delete confirmation.
class IdentityDialogs : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool addMenuOpen READ addMenuOpen NOTIFY changed)
    // Maps with "title" and "subtitle", in menu order.
    Q_PROPERTY(QVariantList addMenuEntries READ addMenuEntries CONSTANT)
    Q_PROPERTY(QObject* generatePrompt READ generatePromptObject CONSTANT)
    Q_PROPERTY(QObject* importPrompt READ importPromptObject CONSTANT)
    Q_PROPERTY(QObject* passwordPrompt READ passwordPromptObject CONSTANT)
    Q_PROPERTY(QObject* publicKeyPrompt READ publicKeyPromptObject CONSTANT)
    Q_PROPERTY(QObject* confirmPrompt READ confirmPromptObject CONSTANT)
public:
    enum class AddEntry { generate, importKey, password };

    struct Services {
        IdentitiesRepo& identities;
        FileDialogs& files;
        std::function<void(const QString&)> showMessage;
        std::function<void(const QString&)> setClipboard;
        KeyGenerator generator = generateSshKey;
    };

    explicit IdentityDialogs(Services services, QObject* parent = nullptr);

    GenerateKeyPrompt& generatePrompt() { return m_generate; }
    ImportKeyPrompt& importPrompt() { return m_import; }
    PasswordIdentityPrompt& passwordPrompt() { return m_password; }
    PublicKeyPrompt& publicKeyPrompt() { return m_publicKey; }
    ConfirmPrompt& confirmPrompt() { return m_confirm; }

    bool addMenuOpen() const { return m_addMenuOpen; }
    static QVariantList addMenuEntries();

    // Opens the add menu; screen is the identities list it was opened for.
    Q_INVOKABLE void showAddIdentityMenu(QObject* screen = nullptr);
    Q_INVOKABLE void closeAddMenu();
    // An entry of the add menu (its index in addMenuEntries): closes the sheet, then opens the
    // entry's dialog. A generated key's public key is shown next, while the screen is there.
    Q_INVOKABLE void chooseAddEntry(int index);

    QCoro::Task<> showPublicKey(Identity identity);
    // Asks first; a yes deletes the identity and its secrets and clears it from its hosts.
    QCoro::Task<> confirmDelete(Identity identity);

    static QString deleteTitle(const Identity& identity);
    static QString deleteText();

signals:
    void changed();

private:
    QCoro::Task<> generateThenShow(ScreenGuard screen);

    QObject* generatePromptObject() { return &m_generate; }
    QObject* importPromptObject() { return &m_import; }
    QObject* passwordPromptObject() { return &m_password; }
    QObject* publicKeyPromptObject() { return &m_publicKey; }
    QObject* confirmPromptObject() { return &m_confirm; }

    IdentitiesRepo& m_identities;
    std::function<void(const QString&)> m_showMessage;
    GenerateKeyPrompt m_generate;
    ImportKeyPrompt m_import;
    PasswordIdentityPrompt m_password;
    PublicKeyPrompt m_publicKey;
    ConfirmPrompt m_confirm;
    bool m_addMenuOpen = false;
    ScreenGuard m_menuScreen;
};

} // namespace otterterm
