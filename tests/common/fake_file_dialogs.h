#pragma once

#include "platform/file_dialogs.h"

#include <QStringList>

namespace otterterm::test {

// Answers every dialog with nextPath (none: the user cancelled) and records what was asked.
class FakeFileDialogs : public FileDialogs {
public:
    std::optional<QString> nextPath;
    // "save <title> <suggested name>" (then " *.<extension>" when one is asked for) or "open <title>"
    // (then " in <start directory>" when one is given)
    QStringList asked;

    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QString extension) override {
        asked << QStringLiteral("save %1 %2").arg(title, suggestedName) +
                     (extension.isEmpty() ? QString() : QStringLiteral(" *.") + extension);
        co_return answer();
    }
    QCoro::Task<std::optional<QString>> openFile(QString title, QString startDirectory) override {
        asked << QStringLiteral("open %1").arg(title) +
                     (startDirectory.isEmpty() ? QString() : QStringLiteral(" in ") + startDirectory);
        co_return answer();
    }

private:
    // A copy: GCC 12 moves from a member named in co_return.
    std::optional<QString> answer() const { return nextPath; }
};

} // namespace otterterm::test
