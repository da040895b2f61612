#pragma once

#include "data/repos/snippets_repo.h"

#include <QAbstractListModel>
#include <functional>
#include <optional>

namespace otterterm {

// The live snippets list in label order, for the sidebar, the Snippets page and the picker: the
// rows, the list's state, and the actions of a row.
class SnippetListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // "Failed to load: " and the error, or empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
public:
    enum Role { SnippetIdRole = Qt::UserRole + 1, LabelRole, CommandRole };

    SnippetListModel(SnippetsRepo& repo, std::function<void(const QString&)> showMessage,
                     QObject* parent = nullptr);

    // A click on a row: the edit dialog for that snippet.
    std::function<void(const Snippet&)> onEdit;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const { return m_loading; }
    const QString& errorText() const { return m_errorText; }
    int count() const { return int(m_snippets.size()); }
    static QString emptyText();
    const QList<Snippet>& snippets() const { return m_snippets; }
    std::optional<Snippet> at(int row) const;

    Q_INVOKABLE void edit(int row);
    // Deletes at once, without asking.
    Q_INVOKABLE void remove(int row);

signals:
    void stateChanged();

private:
    SnippetsRepo& m_repo;
    std::function<void(const QString&)> m_showMessage;
    QList<Snippet> m_snippets;
    bool m_loading = true;
    QString m_errorText;
};

} // namespace otterterm
