/*
 * Remembers the session the picker was opened for and types a chosen snippet's command into it.
 * Every way out goes through close, which drops the session even when the picker is already
 * closed.
 */
#include "features/snippets/snippet_picker.h"

#include "core/ssh_session.h"

namespace otterterm {

SnippetPicker::SnippetPicker(SnippetListModel& snippets, QObject* parent)
    : QObject(parent)
    , m_snippets(snippets) {}

void SnippetPicker::showSnippetPicker(QObject* session) {
    m_session = qobject_cast<SshSession*>(session);
    // An object that is not a session leaves the picker closed.
    if (!m_session)
        return;
    m_open = true;
    emit changed();
}

void SnippetPicker::insert(int row, bool run) {
    const auto snippet = m_snippets.at(row);
    if (snippet && m_session)
        m_session->sendText(snippet->command, run);
    close();
}

void SnippetPicker::createFirst() {
    close();
    emit snippetsPageRequested();
}

void SnippetPicker::close() {
    m_session.clear();
    if (!m_open)
        return;
    m_open = false;
    emit changed();
}

} // namespace otterterm
