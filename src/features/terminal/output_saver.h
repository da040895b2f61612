#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

namespace otterterm {

class FileDialogs;
class SshSession;

// The suggested file for a session's output: "otterterm-", the title with every character but
// letters, digits, "@", "." and "-" made "_", "-", the local time as 2026-12-13T14-42-09, ".txt".
QString sessionOutputFileName(const QString& title, const QDateTime& at);

// "Save output": the session's whole buffer text as it is now, into a file the user picks.
class OutputSaver : public QObject {
    Q_OBJECT
public:
    OutputSaver(FileDialogs& files, std::function<void(const QString&)> showMessage,
                QObject* parent = nullptr);

    // Takes the text at once, then asks where to save it; says where it went or why it failed.
    Q_INVOKABLE void saveSessionOutput(QObject* session);
    QCoro::Task<> save(SshSession& session);

private:
    FileDialogs& m_files;
    std::function<void(const QString&)> m_showMessage;
};

} // namespace otterterm
