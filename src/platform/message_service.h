#pragma once

#include <QObject>
#include <QString>

namespace otterterm {

// The app-wide channel for the short messages at the bottom of the window (about 4 seconds).
class MessageService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void show(const QString& text) { emit shown(text); }

signals:
    void shown(const QString& text);
};

} // namespace otterterm
