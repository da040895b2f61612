#pragma once

#include "features/terminal/terminal_view.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace otterterm {

// The output search of one session view: query, match case, the matches of the last search and the
// current one. It marks the hits in the terminal view and scrolls the current one into view.
class SessionSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TerminalView* view READ view WRITE setView NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool matchCase READ matchCase WRITE setMatchCase NOTIFY changed)
    // Whether the hits are marked: while the search bar is shown.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY changed)
    Q_PROPERTY(int current READ current NOTIFY changed)
    // "0/0" with no matches, else "3/12".
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
public:
    using QObject::QObject;

    TerminalView* view() const { return m_view; }
    void setView(TerminalView* view);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    bool matchCase() const { return m_matchCase; }
    void setMatchCase(bool on);
    bool active() const { return m_active; }
    void setActive(bool active);
    int matchCount() const;
    int current() const { return m_current; }
    QString counterText() const;

    // Finds the query in the terminal's text as it is now and goes to the first match.
    Q_INVOKABLE void search();
    // Moves delta matches on, wrapping around at either end.
    Q_INVOKABLE void step(int delta);
    // Scrolls the current match's whole line into view.
    Q_INVOKABLE void jumpToCurrent();

signals:
    void changed();

private:
    // Lines are wrapped anew when the width changes: the hits are found again so they stay on their
    // text, and the current one keeps its place in the count as far as it can.
    void findAgain();

    QPointer<TerminalView> m_view;
    QString m_query;
    bool m_matchCase = false;
    bool m_active = false;
    int m_current = 0;
};

} // namespace otterterm
