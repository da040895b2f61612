#pragma once

#include <QFuture>
#include <QPromise>
#include <memory>
#include <type_traits>

// The answer of a prompt that QML draws from the prompt's state and a flow awaits with ask().
namespace otterterm {

// A new promise for the answer ask() waits on; the prompt holds it until it closes.
template <typename T> QFuture<T> awaitAnswer(std::shared_ptr<QPromise<T>>& slot) {
    slot = std::make_shared<QPromise<T>>();
    slot->start();
    return slot->future();
}

// Hands a closed prompt's answer to the waiting ask(), after QML has heard that it closed.
template <typename T, typename Prompt>
void deliverAnswer(Prompt& prompt, std::shared_ptr<QPromise<T>>& slot, std::type_identity_t<T> answer) {
    const auto pending = std::move(slot);
    emit prompt.changed();
    pending->addResult(std::move(answer));
    pending->finish();
}

} // namespace otterterm
