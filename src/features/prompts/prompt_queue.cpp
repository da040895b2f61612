#include "features/prompts/prompt_queue.h"

#include <algorithm>

namespace otterterm {

namespace {

// Longer than the dialogs' closing animation, short enough not to be noticed as a wait.
constexpr int kPauseBetweenDialogsMs = 300;

} // namespace

PromptQueue::PromptQueue(QObject* parent)
    : QObject(parent) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseBetweenDialogsMs);
    connect(&m_pause, &QTimer::timeout, this, &PromptQueue::showNext);
}

void PromptQueue::add(Request request) {
    Entry entry{++m_nextId, std::move(request), {}};
    if (entry.request.owner)
        entry.ownerWatch =
            connect(entry.request.owner, &QObject::destroyed, this, [this, id = entry.id] { ownerGone(id); });
    m_waiting.push_back(std::move(entry));
    showNext();
}

void PromptQueue::showNext() {
    if (m_shown || m_pause.isActive() || m_waiting.empty())
        return;
    m_shown = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_shown->request.show();
}

void PromptQueue::shownAnswered() {
    if (!m_shown)
        return;
    disconnect(m_shown->ownerWatch);
    m_shown.reset();
    m_pause.start();
}

void PromptQueue::cancel(Entry entry) {
    disconnect(entry.ownerWatch);
    entry.request.cancel();
}

void PromptQueue::ownerGone(quint64 id) {
    if (m_shown && m_shown->id == id) {
        // The prompt closes its dialog and reports back through shownAnswered().
        const std::function<void()> cancelShown = m_shown->request.cancel;
        cancelShown();
        return;
    }
    const auto it =
        std::find_if(m_waiting.begin(), m_waiting.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_waiting.end())
        return;
    Entry entry = std::move(*it);
    m_waiting.erase(it);
    cancel(std::move(entry));
}

void PromptQueue::cancelAll(const QObject* prompt) {
    std::deque<Entry> kept;
    std::deque<Entry> dropped;
    for (Entry& entry : m_waiting)
        (entry.request.prompt == prompt ? dropped : kept).push_back(std::move(entry));
    m_waiting = std::move(kept);
    for (Entry& entry : dropped)
        cancel(std::move(entry));
    if (m_shown && m_shown->request.prompt == prompt) {
        const std::function<void()> cancelShown = m_shown->request.cancel;
        cancelShown();
    }
}

} // namespace otterterm
