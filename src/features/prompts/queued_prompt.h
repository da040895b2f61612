#pragma once

#include "features/prompts/bound_prompt.h"
#include "features/prompts/prompt_queue.h"

#include <QCoroFuture>
#include <QCoroTask>

namespace otterterm {

// A bound prompt whose questions take their turn in a queue shared with the window's other
// prompts. Model is what the dialog shows (it has a `title`); `cancelled` is the answer of a
// question that is dropped. A derived prompt calls withdraw() in its destructor.
template <typename Model, typename T> class QueuedPrompt : public AnsweredPrompt<T> {
public:
    QueuedPrompt(PromptQueue& queue, T cancelled, QObject* parent)
        : AnsweredPrompt<T>(parent)
        , m_queue(queue)
        , m_cancelled(std::move(cancelled)) {}

    // The question shown now, or the last one shown: a closing dialog keeps its text.
    const Model& model() const { return m_model; }

protected:
    // Waits for the turn of this question, then for its answer. An owner that goes away first
    // takes the question with it (answered as cancelled).
    QCoro::Task<T> enqueue(Model model, QObject* owner) {
        auto answer = std::make_shared<PromptAnswer<T>>();
        QFuture<T> future = answer->future();
        m_queue.add({
            .prompt = this,
            .owner = owner,
            .show =
                [this, model = std::move(model), answer] {
                    m_model = model;
                    this->present(m_model.title, answer);
                    emit this->changed();
                },
            .cancel =
                [this, answer] {
                    if (this->shownAnswer() == answer.get())
                        finish(m_cancelled);
                    else
                        answer->give(m_cancelled);
                },
        });
        co_return co_await future;
    }

    // Closes the shown question with this answer and lets the next one come.
    void finish(T answer) {
        if (!this->isOpen())
            return;
        clearInput();
        this->close(std::move(answer));
        m_queue.shownAnswered();
    }

    // What the user typed is not kept once the question is answered.
    virtual void clearInput() {}

    // Answers all of this prompt's questions as cancelled.
    void withdraw() { m_queue.cancelAll(this); }

private:
    PromptQueue& m_queue;
    T m_cancelled;
    Model m_model;
};

} // namespace otterterm
