#pragma once

#include "features/terminal/terminal_view.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace otterterm {

class SshSession;

// The terminal view of one session tab: draws the session's terminal and lets go of it as soon as
// the session goes away or hands the terminal on to the session that reconnects the tab.
class SessionTerminal : public TerminalView {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged)
public:
    explicit SessionTerminal(QQuickItem* parent = nullptr);

    QObject* session() const;
    void setSession(QObject* session);

signals:
    void sessionChanged();

private:
    QPointer<SshSession> m_session;
};

} // namespace otterterm
