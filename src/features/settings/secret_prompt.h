#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>

namespace otterterm {

// The prompt for PINs and backup passphrases: a title, one obscured field, "Cancel" and "OK". Its
// state is what QML draws; ask() waits for the answer.
class SecretPrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // A PIN: the field asks for a numeric keyboard where there is one. The text is not checked.
    Q_PROPERTY(bool numeric READ numeric NOTIFY changed)
public:
    using QObject::QObject;
    ~SecretPrompt() override { cancel(); }

    bool isOpen() const { return m_open; }
    const QString& title() const { return m_title; }
    bool numeric() const { return m_numeric; }

    // The text as typed (possibly empty), or none when cancelled. A prompt still open is
    // cancelled first.
    QCoro::Task<std::optional<QString>> ask(QString title, bool numeric = false);

    // "OK" or Enter.
    Q_INVOKABLE void submit(const QString& text);
    // "Cancel", Escape or a click outside.
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    void close(std::optional<QString> answer);

    bool m_open = false;
    QString m_title;
    bool m_numeric = false;
    std::shared_ptr<QPromise<std::optional<QString>>> m_pending;
};

} // namespace otterterm
