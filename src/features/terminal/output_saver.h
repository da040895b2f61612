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

// Asks for a file under the suggested name and writes bytes to it, then says where they went, or
// why not after failurePrefix. A cancelled dialog ends it without a word.
QCoro::Task<> saveToPickedFile(FileDialogs& files, std::function<void(const QString&)> showMessage,
                               QString title, QString suggestedName, QString extension, QByteArray bytes,
                               QString failurePrefix);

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
