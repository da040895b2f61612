#pragma once

#include "core/run_blocking.h"
#include "core/ssh/ssh_connection.h"

#include <QCoreApplication>
#include <QTimer>
#include <functional>

namespace otterterm::test {

// Sleeps in the event loop like the app does until done() holds; the timer only re-checks
// time-based conditions.
inline void pump(const std::function<bool()>& done) {
    QTimer tick;
    tick.start(20);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The value of an asynchronous SSH operation, the event loop running meanwhile.
template <typename T> T await(ssh::AsyncResult<T> r) {
    auto task = [](ssh::AsyncResult<T> r) -> QCoro::Task<T> { co_return co_await r; }(std::move(r));
    return runBlocking(std::move(task));
}

} // namespace otterterm::test
