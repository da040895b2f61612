/*
 * Exposes the identities as a list model kept current by the repo's watchAll callbacks. Each new
 * list resets the model and clears the loading mark and the error, while an error keeps the last
 * rows and sets the error text. state() turns these into error, loading, empty or list, in that
 * priority. open and remove forward a row's identity to the onShowPublicKey and onDelete
 * callbacks.
 */
#include "features/identities/identity_list_model.h"

#include "data/repos/identities_repo.h"

namespace otterterm {

IdentityListModel::IdentityListModel(IdentitiesRepo& repo, QObject* parent)
    : QAbstractListModel(parent) {
    repo.watchAll(
        this,
        [this](const QList<Identity>& identities) {
            // The whole list is replaced, so a model reset rather than row inserts keeps views in
            // step.
            beginResetModel();
            m_identities = identities;
            m_loading = false;
            m_errorText.clear();
            endResetModel();
            emit stateChanged();
        },
        [this](const QString& error) {
            m_loading = false;
            m_errorText = QStringLiteral("Failed to load identities: ") + error;
            emit stateChanged();
        });
}

int IdentityListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_identities.size());
}

QString IdentityListModel::subtitle(const Identity& identity) {
    // Anything not of kind "key" reads as Password; a key without a type reads as "Key
    // (imported)".
    if (identity.kind != QLatin1String("key"))
        return QStringLiteral("Password");
    return QStringLiteral("Key (") + identity.keyType.value_or(QStringLiteral("imported")) + QLatin1Char(')');
}

QVariant IdentityListModel::data(const QModelIndex& index, int role) const {
    // at() does the bounds check, so a row such as -1 or one past the end yields an empty value.
    const auto identity = at(index.row());
    if (!index.isValid() || !identity)
        return {};
    switch (role) {
    case IdentityIdRole:
        return identity->id;
    case LabelRole:
        return identity->label;
    case SubtitleRole:
        return subtitle(*identity);
    case IsKeyRole:
        return identity->kind == QLatin1String("key");
    case HasPublicKeyRole:
        return identity->publicKey.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> IdentityListModel::roleNames() const {
    return {{IdentityIdRole, "identityId"},
            {LabelRole, "label"},
            {SubtitleRole, "subtitle"},
            {IsKeyRole, "isKey"},
            {HasPublicKeyRole, "hasPublicKey"}};
}

QString IdentityListModel::state() const {
    if (!m_errorText.isEmpty())
        return QStringLiteral("error");
    if (m_loading)
        return QStringLiteral("loading");
    return m_identities.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

std::optional<Identity> IdentityListModel::at(int row) const {
    if (row < 0 || row >= m_identities.size())
        return std::nullopt;
    return m_identities[row];
}

void IdentityListModel::open(int row) {
    // A row without a public key, or with no callback set, does nothing.
    if (const auto identity = at(row); identity && identity->publicKey && onShowPublicKey)
        onShowPublicKey(*identity);
}

void IdentityListModel::remove(int row) {
    if (const auto identity = at(row); identity && onDelete)
        onDelete(*identity);
}

} // namespace otterterm
