#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace otterterm {

// The platform's open and save dialogs. None when the user cancels.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // With an extension (such as "txt"), the dialog offers only files of that type.
    virtual QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                         QString extension = {}) = 0;
    // One existing file of any type; the dialog starts in startDirectory (empty: the home folder).
    virtual QCoro::Task<std::optional<QString>> openFile(QString title, QString startDirectory = {}) = 0;
};

// Qt's dialogs, which use the desktop's native ones (portal or GTK) where there are any.
class QtFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QString extension) override;
    QCoro::Task<std::optional<QString>> openFile(QString title, QString startDirectory) override;
};

} // namespace otterterm
