#pragma once

#include "features/snippets/snippet_list_model.h"

#include <QObject>
#include <QPointer>

namespace otterterm {

class SshSession;

// The snippet picker sheet: it holds the session it was opened for and types a chosen snippet
// into it, with or without running it.
class SnippetPicker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
public:
    explicit SnippetPicker(SnippetListModel& snippets, QObject* parent = nullptr);

    Q_INVOKABLE void showSnippetPicker(QObject* session);
    // Types the snippet at row into the session (followed by a line feed when run), then closes.
    Q_INVOKABLE void insert(int row, bool run);
    // "No snippets yet — create one": closes and asks for the Snippets page.
    Q_INVOKABLE void createFirst();
    Q_INVOKABLE void close();

    bool isOpen() const { return m_open; }

signals:
    void changed();
    void snippetsPageRequested();

private:
    SnippetListModel& m_snippets;
    QPointer<SshSession> m_session;
    bool m_open = false;
};

} // namespace otterterm
