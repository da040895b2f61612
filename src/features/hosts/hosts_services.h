#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <exception>
#include <functional>

namespace otterterm {

class ServersRepo;
class HostGroupsRepo;
class IdentitiesRepo;

// What the hosts screens use, taken from the service container by the app.
struct HostsServices {
    ServersRepo& servers;
    HostGroupsRepo& groups;
    IdentitiesRepo& identities;
    std::function<void(const QString&)> showMessage; // the app's short message bar
};

// The QML item an action was started from; the action stops quietly once that item is gone. An
// action started without an item never counts as gone.
class ScreenGuard {
public:
    ScreenGuard() = default;
    explicit ScreenGuard(QObject* screen)
        : m_given(screen != nullptr)
        , m_screen(screen) {}
    bool shown() const { return !m_given || !m_screen.isNull(); }

private:
    bool m_given = false;
    QPointer<QObject> m_screen;
};

// Runs a task to its end without being waited for; its result is dropped and a failure is logged
// under what.
template <class T> QCoro::Task<> runDetached(QCoro::Task<T> task, const char* what) {
    try {
        co_await task;
    } catch (const std::exception& error) {
        qWarning("[hosts] %s failed: %s", what, error.what());
    }
}

} // namespace otterterm
