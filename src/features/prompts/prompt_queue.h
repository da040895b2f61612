#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <optional>

namespace otterterm {

// The questions that connections ask (passwords, host keys) wait here for the one dialog shown at a
// time, in the order they came. Each is answered exactly once: by the user, or as cancelled when its
// owner (the tab that asked) goes away or its prompt is destroyed. It outlives the prompts using it.
class PromptQueue : public QObject {
    Q_OBJECT
public:
    // A question of one prompt. `show` opens the dialog on it; once it is shown, only the prompt
    // answers it and then calls shownAnswered(). `cancel` answers it as cancelled, and closes the
    // dialog when it is shown.
    struct Request {
        const QObject* prompt = nullptr;
        QObject* owner = nullptr; // none: only the prompt's end cancels it
        std::function<void()> show;
        std::function<void()> cancel;
    };

    explicit PromptQueue(QObject* parent = nullptr);

    void add(Request request);
    // The shown question has its answer; the next is shown after a short pause, so that a click
    // meant for one dialog never lands on the next.
    void shownAnswered();
    // Answers every question of this prompt as cancelled (it is going away).
    void cancelAll(const QObject* prompt);

    qsizetype waitingCount() const { return qsizetype(m_waiting.size()); }

private:
    struct Entry {
        quint64 id = 0;
        Request request;
        QMetaObject::Connection ownerWatch;
    };

    void showNext();
    void ownerGone(quint64 id);
    static void cancel(Entry entry);

    std::deque<Entry> m_waiting;
    std::optional<Entry> m_shown;
    QTimer m_pause;
    quint64 m_nextId = 0;
};

} // namespace otterterm
