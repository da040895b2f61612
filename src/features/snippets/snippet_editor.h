#pragma once

#include "data/repos/snippets_repo.h"

#include <QObject>
#include <functional>
#include <optional>

namespace otterterm {

// The fields of the snippet dialog checked: the row to store, or the text under each field.
struct SnippetCheck {
    std::optional<SnippetsCompanion> row; // label trimmed, command exactly as typed
    QString labelError;
    QString commandError;
};
SnippetCheck checkSnippetFields(const QString& label, const QString& command);

// The snippet dialog ("New snippet" / "Edit snippet"): its two fields, their checks on "Save",
// and storing the result.
class SnippetEditor : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString command READ command WRITE setCommand NOTIFY changed)
    Q_PROPERTY(QString labelError READ labelError NOTIFY changed)
    Q_PROPERTY(QString commandError READ commandError NOTIFY changed)
public:
    SnippetEditor(SnippetsRepo& repo, std::function<void(const QString&)> showMessage,
                  QObject* parent = nullptr);

    // Opens the dialog on a snippet, or on a new one when none.
    void showSnippetEditDialog(std::optional<Snippet> snippet);
    Q_INVOKABLE void openNew() { showSnippetEditDialog(std::nullopt); }
    // "Save": with both fields filled, closes the dialog and stores the snippet.
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The store itself (add for a new snippet, update for an edited one).
    QCoro::Task<> store(std::optional<qint64> id, SnippetsCompanion row);

    bool isOpen() const { return m_open; }
    QString title() const;
    const QString& label() const { return m_label; }
    void setLabel(const QString& text);
    const QString& command() const { return m_command; }
    void setCommand(const QString& text);
    const QString& labelError() const { return m_labelError; }
    const QString& commandError() const { return m_commandError; }

signals:
    void changed();

private:
    SnippetsRepo& m_repo;
    std::function<void(const QString&)> m_showMessage;
    bool m_open = false;
    std::optional<qint64> m_snippetId;
    QString m_label;
    QString m_command;
    QString m_labelError;
    QString m_commandError;
};

} // namespace otterterm
