#pragma once

#include "data/db/records.h"

#include <QAbstractListModel>
#include <functional>
#include <optional>

namespace otterterm {

class IdentitiesRepo;

// The live identities list in label order, with its state and the rows' texts and actions.
class IdentityListModel : public QAbstractListModel {
    Q_OBJECT
    // "loading", "error", "empty" or "list".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    // "Failed to load identities: " and the error, or empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString deleteLabel READ deleteLabel CONSTANT)
public:
    enum Role { IdentityIdRole = Qt::UserRole + 1, LabelRole, SubtitleRole, IsKeyRole, HasPublicKeyRole };

    explicit IdentityListModel(IdentitiesRepo& repo, QObject* parent = nullptr);

    // A click on a generated key's row: its public-key dialog.
    std::function<void(const Identity&)> onShowPublicKey;
    // The row's delete button: the confirmation.
    std::function<void(const Identity&)> onDelete;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString state() const;
    const QString& errorText() const { return m_errorText; }
    static QString emptyText() { return QStringLiteral("No identities yet"); }
    static QString deleteLabel() { return QStringLiteral("Delete"); }
    // "Key (" + key type + ")" ("imported" for none) for keys, "Password" for passwords.
    static QString subtitle(const Identity& identity);
    std::optional<Identity> at(int row) const;

    // Only generated keys (those with a public key) react to a click.
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void remove(int row);

signals:
    void stateChanged();

private:
    QList<Identity> m_identities;
    bool m_loading = true;
    QString m_errorText;
};

} // namespace otterterm
