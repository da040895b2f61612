#pragma once

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <memory>

namespace otterterm {

// A dialog whose state C++ holds: QML draws it from the properties and answers through the prompt,
// and the flow that asked waits for that answer.
class BoundPrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
public:
    using QObject::QObject;

    bool isOpen() const { return m_open; }
    const QString& title() const { return m_title; }

signals:
    void changed();

protected:
    bool m_open = false;
    QString m_title;
};

// The answer to one question, given at most once: later answers are ignored.
template <typename T> class PromptAnswer {
public:
    PromptAnswer() { m_promise.start(); }
    QFuture<T> future() { return m_promise.future(); }
    bool given() const { return m_given; }
    void give(T answer) {
        if (m_given)
            return;
        m_given = true;
        m_promise.addResult(std::move(answer));
        m_promise.finish();
    }

private:
    QPromise<T> m_promise;
    bool m_given = false;
};

// A bound prompt that shows one question at a time and hands its answer to the waiting flow.
template <typename T> class AnsweredPrompt : public BoundPrompt {
public:
    using BoundPrompt::BoundPrompt;

protected:
    // Opens the dialog on a question whose answer is waited for elsewhere. The texts of the
    // derived prompt are set before, and `changed` is left to the caller.
    void present(QString title, std::shared_ptr<PromptAnswer<T>> answer) {
        m_open = true;
        m_title = std::move(title);
        m_answer = std::move(answer);
    }
    // Opens the dialog on a new question and returns its answer.
    QFuture<T> present(QString title) {
        auto answer = std::make_shared<PromptAnswer<T>>();
        present(std::move(title), answer);
        return answer->future();
    }
    // Closes the dialog with this answer, after QML has heard that it closed. False when it was
    // not open.
    bool close(T answer) {
        if (!m_open)
            return false;
        m_open = false;
        const std::shared_ptr<PromptAnswer<T>> pending = std::move(m_answer);
        emit changed();
        pending->give(std::move(answer));
        return true;
    }
    // The question shown now, if any.
    const PromptAnswer<T>* shownAnswer() const { return m_answer.get(); }

private:
    std::shared_ptr<PromptAnswer<T>> m_answer;
};

} // namespace otterterm
