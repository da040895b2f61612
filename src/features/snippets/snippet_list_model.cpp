/*
 * Shows the repo's snippets as a list model. The watchAll callbacks either replace the rows
 * wholesale or record a load error. Each row is read through at, and edit and remove act on a row
 * by index: edit forwards to onEdit, and remove deletes through the repo.
 */
#include "features/snippets/snippet_list_model.h"

namespace otterterm {

SnippetListModel::SnippetListModel(SnippetsRepo& repo, std::function<void(const QString&)> showMessage,
                                   QObject* parent)
    : QAbstractListModel(parent)
    , m_repo(repo)
    , m_showMessage(std::move(showMessage)) {
    m_repo.watchAll(
        this,
        [this](const QList<Snippet>& snippets) {
            // Each delivered list replaces the old one with a full model reset, and any earlier
            // error text is cleared.
            beginResetModel();
            m_snippets = snippets;
            m_loading = false;
            m_errorText.clear();
            endResetModel();
            emit stateChanged();
        },
        [this](const QString& error) {
            // On error the rows already shown stay; only the loading flag and the error text
            // change.
            m_loading = false;
            m_errorText = QStringLiteral("Failed to load: ") + error;
            emit stateChanged();
        });
}

int SnippetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_snippets.size());
}

QVariant SnippetListModel::data(const QModelIndex& index, int role) const {
    const auto snippet = at(index.row());
    // at checks the bounds, so an invalid or out-of-range index gives an empty QVariant.
    if (!index.isValid() || !snippet)
        return {};
    switch (role) {
    case SnippetIdRole:
        return snippet->id;
    case LabelRole:
        return snippet->label;
    case CommandRole:
        return snippet->command;
    default:
        return {};
    }
}

QHash<int, QByteArray> SnippetListModel::roleNames() const {
    return {{SnippetIdRole, "snippetId"}, {LabelRole, "label"}, {CommandRole, "command"}};
}

QString SnippetListModel::emptyText() {
    return QStringLiteral("No snippets yet.\nSave commands you use often.");
}

std::optional<Snippet> SnippetListModel::at(int row) const {
    if (row < 0 || row >= m_snippets.size())
        return std::nullopt;
    return m_snippets[row];
}

void SnippetListModel::edit(int row) {
    if (const auto snippet = at(row); snippet && onEdit)
        onEdit(*snippet);
}

void SnippetListModel::remove(int row) {
    const auto snippet = at(row);
    if (!snippet)
        return;
    // The deletion runs as a coroutine that is not awaited. Its inputs are parameters rather than
    // captures, because a coroutine keeps its parameters in its own frame after the temporary
    // lambda is gone.
    [](SnippetsRepo& repo, qint64 id, std::function<void(const QString&)> show) -> QCoro::Task<> {
        try {
            co_await repo.remove(id);
        } catch (const std::exception& error) {
            show(QStringLiteral("Failed to delete snippet: ") + QString::fromUtf8(error.what()));
        }
    }(m_repo, snippet->id, m_showMessage);
}

} // namespace otterterm
