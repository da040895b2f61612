/*
 * Owns the identity prompts and the add-menu sheet of the identities screen. The constructor hands
 * each prompt the repo, the message callback and its own services. chooseAddEntry closes the sheet
 * and routes an index to the generate, import or password prompt, and a generated key goes through
 * generateThenShow into the public-key dialog. confirmDelete asks the confirm prompt and only then
 * removes the identity, reporting failures through showMessage.
 */
#include "features/identities/identity_dialogs.h"

#include "data/repos/identities_repo.h"

#include <QPointer>
#include <QVariantMap>

namespace otterterm {

IdentityDialogs::IdentityDialogs(Services services, QObject* parent)
    : QObject(parent)
    , m_identities(services.identities)
    , m_showMessage(services.showMessage)
    , m_generate(services.identities, services.showMessage, std::move(services.generator))
    , m_import(services.identities, services.files, services.showMessage)
    , m_password(services.identities, services.showMessage)
    , m_publicKey(std::move(services.setClipboard), services.showMessage) {}

QVariantList IdentityDialogs::addMenuEntries() {
    auto entry = [](const char* title, const char* subtitle) {
        return QVariantMap{{QStringLiteral("title"), QString::fromUtf8(title)},
                           {QStringLiteral("subtitle"), QString::fromUtf8(subtitle)}};
    };
    return {entry("Generate key pair", "Ed25519 or RSA, created on this device"),
            entry("Import private key", "Paste an existing PEM key"),
            entry("Password identity", "Store a login password")};
}

QString IdentityDialogs::deleteTitle(const Identity& identity) {
    return QStringLiteral("Delete \"") + identity.label + QStringLiteral("\"?");
}

QString IdentityDialogs::deleteText() {
    return QStringLiteral(
        "The stored secret is removed from the keychain. Hosts using this identity will ask "
        "for a password instead.");
}

void IdentityDialogs::showAddIdentityMenu(QObject* screen) {
    // The screen is kept so that generateThenShow can check screen.shown() once the key has been
    // made.
    m_menuScreen = ScreenGuard(screen);
    m_addMenuOpen = true;
    emit changed();
}

void IdentityDialogs::closeAddMenu() {
    if (!m_addMenuOpen)
        return;
    m_addMenuOpen = false;
    emit changed();
}

void IdentityDialogs::chooseAddEntry(int index) {
    // A choice counts only while the sheet is open, so a second choice after it closes opens
    // nothing.
    if (!m_addMenuOpen)
        return;
    closeAddMenu();
    // An index outside the three entries matches no case and only closes the sheet.
    switch (AddEntry(index)) {
    case AddEntry::generate:
        generateThenShow(m_menuScreen);
        break;
    case AddEntry::importKey:
        m_import.ask();
        break;
    case AddEntry::password:
        m_password.ask();
        break;
    }
}

QCoro::Task<> IdentityDialogs::generateThenShow(ScreenGuard screen) {
    QPointer<IdentityDialogs> self(this);
    auto ask = m_generate.ask();
    const std::optional<Identity> identity = co_await ask;
    // The public key is shown only for a new identity, while this object is alive and the screen
    // it was generated for is still shown.
    if (identity && self && screen.shown())
        co_await showPublicKey(*identity);
}

QCoro::Task<> IdentityDialogs::showPublicKey(Identity identity) {
    co_await m_publicKey.show(std::move(identity));
}

QCoro::Task<> IdentityDialogs::confirmDelete(Identity identity) {
    QPointer<IdentityDialogs> self(this);
    auto ask = m_confirm.ask(deleteTitle(identity), deleteText(), QStringLiteral("Delete"));
    // A no, or this object being destroyed during the question, ends here without deleting
    // anything.
    if (!co_await ask || !self)
        co_return;
    try {
        auto remove = m_identities.remove(identity.id);
        co_await remove;
    } catch (const std::exception& error) {
        if (self)
            m_showMessage(QStringLiteral("Failed to delete identity: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace otterterm
