#pragma once

#include "features/forwards/forward_dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

namespace otterterm {

class PortForwardManager;

// The port-forwards sheet of one session: its active forwards, "Add" through the forward dialog and
// a stop action per forward. It follows the session's forward manager while it is open and closes
// when the session goes away.
class ForwardsSheet : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString sessionTitle READ sessionTitle NOTIFY changed)
    // One map per active forward, in start order: "icon" (by kind) and "text" (its description).
    Q_PROPERTY(QVariantList forwards READ forwards NOTIFY changed)
    Q_PROPERTY(ForwardDialog* dialog READ dialog CONSTANT)
public:
    explicit ForwardsSheet(std::function<void(const QString&)> showMessage, QObject* parent = nullptr);

    bool isOpen() const { return m_open; }
    const QString& sessionTitle() const { return m_sessionTitle; }
    QVariantList forwards() const;
    ForwardDialog* dialog() { return &m_dialog; }

    // Opens the sheet on the session's forwards; "Not connected" when it has none.
    Q_INVOKABLE void showForwardsSheet(QObject* session);
    // "Add": asks the dialog for a forward and starts it; a failure is shown as a message.
    Q_INVOKABLE void add() { addForward(); }
    Q_INVOKABLE void stop(int row);
    Q_INVOKABLE void close();

    QCoro::Task<> addForward();

signals:
    void changed();

private:
    std::function<void(const QString&)> m_showMessage;
    ForwardDialog m_dialog;
    bool m_open = false;
    QPointer<PortForwardManager> m_manager;
    QString m_sessionTitle;
    QList<QMetaObject::Connection> m_watches;
};

} // namespace otterterm
