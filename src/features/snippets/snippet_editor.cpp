/*
 * Checks and stores the snippet dialog's fields. showSnippetEditDialog loads a snippet or blank
 * fields, and the setters track typing. save runs checkSnippetFields and shows its errors; when a
 * row comes back, it closes the dialog and starts store, which adds or updates through the repo
 * and reports failures through showMessage.
 */
#include "features/snippets/snippet_editor.h"

namespace otterterm {

SnippetCheck checkSnippetFields(const QString& label, const QString& command) {
    SnippetCheck check;
    const QString required = QStringLiteral("Required");
    if (label.trimmed().isEmpty())
        check.labelError = required;
    if (command.trimmed().isEmpty())
        check.commandError = required;
    // A row is built only when neither field is blank after trimming: label "  ls " with command "
    // ls -la" gives label "ls" and command " ls -la".
    if (check.labelError.isEmpty() && check.commandError.isEmpty()) {
        SnippetsCompanion row;
        row.label = label.trimmed();
        row.command = command;
        check.row = row;
    }
    return check;
}

SnippetEditor::SnippetEditor(SnippetsRepo& repo, std::function<void(const QString&)> showMessage,
                             QObject* parent)
    : QObject(parent)
    , m_repo(repo)
    , m_showMessage(std::move(showMessage)) {}

void SnippetEditor::showSnippetEditDialog(std::optional<Snippet> snippet) {
    // The id later decides the title and whether store updates or adds.
    m_snippetId = snippet ? std::optional(snippet->id) : std::nullopt;
    m_label = snippet ? snippet->label : QString();
    m_command = snippet ? snippet->command : QString();
    m_labelError.clear();
    m_commandError.clear();
    m_open = true;
    emit changed();
}

QString SnippetEditor::title() const {
    return m_snippetId ? QStringLiteral("Edit snippet") : QStringLiteral("New snippet");
}

void SnippetEditor::setLabel(const QString& text) {
    if (text == m_label)
        return;
    m_label = text;
    emit changed();
}

void SnippetEditor::setCommand(const QString& text) {
    if (text == m_command)
        return;
    m_command = text;
    emit changed();
}

void SnippetEditor::save() {
    if (!m_open)
        return;
    const SnippetCheck check = checkSnippetFields(m_label, m_command);
    m_labelError = check.labelError;
    m_commandError = check.commandError;
    // The dialog is marked closed before changed is emitted. store starts afterwards and its task
    // is not awaited, so save returns before the repo answers.
    if (check.row)
        m_open = false;
    emit changed();
    if (check.row)
        store(m_snippetId, *check.row);
}

void SnippetEditor::cancel() {
    if (!m_open)
        return;
    m_open = false;
    emit changed();
}

QCoro::Task<> SnippetEditor::store(std::optional<qint64> id, SnippetsCompanion row) {
    try {
        if (id)
            co_await m_repo.update(*id, row);
        else
            co_await m_repo.add(row);
    } catch (const std::exception& error) {
        m_showMessage(QStringLiteral("Failed to save snippet: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace otterterm
