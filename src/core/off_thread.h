#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QScopeGuard>
#include <QtConcurrent>
#include <exception>
#include <openssl/crypto.h>
#include <type_traits>
#include <variant>

namespace otterterm {

// Runs fn on a pool thread; its result or its error comes back to the awaiting coroutine. fn gets
// only what it captured by value: nothing is shared with the UI thread.
template <class F> QCoro::Task<std::invoke_result_t<F&>> offThread(F fn) {
    using Result = std::invoke_result_t<F&>;
    auto future =
        QtConcurrent::run([fn = std::move(fn)]() mutable -> std::variant<Result, std::exception_ptr> {
            // Pool threads are detached and may still be ending when OpenSSL's exit cleanup
            // runs; this thread's OpenSSL state (its random generators) is freed before the
            // result is handed over, so nothing is left half torn down.
            const auto freeThreadState = qScopeGuard([] { OPENSSL_thread_stop(); });
            try {
                return fn();
            } catch (...) {
                return std::current_exception();
            }
        });
    auto outcome = co_await future;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return std::get<Result>(std::move(outcome));
}

} // namespace otterterm
