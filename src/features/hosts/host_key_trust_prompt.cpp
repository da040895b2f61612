#include "features/hosts/host_key_trust_prompt.h"

namespace otterterm {

HostKeyTrustPrompt::HostKeyTrustPrompt(PromptQueue& queue, QObject* parent)
    : QueuedPrompt(queue, false, parent) {}

QCoro::Task<bool> HostKeyTrustPrompt::ask(HostKeyPromptModel model, QObject* owner) {
    return enqueue(std::move(model), owner);
}

void HostKeyTrustPrompt::answer(bool accepted) {
    finish(accepted);
}

} // namespace otterterm
