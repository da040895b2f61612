#pragma once

#include "platform/file_dialogs.h"

#include <QStringList>

namespace otterterm::test {

// Answers every dialog with nextPath (none: the user cancelled) and records what was asked.
class FakeFileDialogs : public FileDialogs {
public:
    std::optional<QString> nextPath;
    QStringList asked; // "save <title> <suggested name>" or "open <title>"

    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName) override {
        asked << QStringLiteral("save %1 %2").arg(title, suggestedName);
        co_return answer();
    }
    QCoro::Task<std::optional<QString>> openFile(QString title) override {
        asked << QStringLiteral("open %1").arg(title);
        co_return answer();
    }

private:
    // A copy: GCC 12 moves from a member named in co_return.
    std::optional<QString> answer() const { return nextPath; }
};

} // namespace otterterm::test
