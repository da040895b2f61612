#pragma once

#include <QByteArray>
#include <QTemporaryDir>

namespace otterterm::test {

// Points the app's data directory (XDG_DATA_HOME) at a fresh temporary folder for the lifetime
// of the object, so a test never sees the user's files or another test's.
class TempAppDirs {
public:
    TempAppDirs();
    ~TempAppDirs();

    QString root() const { return m_dir.path(); }
    // The app's own folder inside it, where the database and known_hosts.json live.
    QString dataDirectory() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace otterterm::test

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace otterterm::test {

// Processes events until the condition holds or the time is up; returns the condition.
template <class Condition> bool waitUntil(Condition condition, int milliseconds = 5000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Runs the event loop for a while, letting posted events (network results, output) arrive.
inline void pumpEvents(int milliseconds) {
    waitUntil([] { return false; }, milliseconds);
}

} // namespace otterterm::test
