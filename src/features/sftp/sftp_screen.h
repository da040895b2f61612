#pragma once

#include "core/ssh/sftp_client.h"
#include "features/hosts/host_prompts.h"
#include "features/sftp/sftp_entry_model.h"
#include "features/sftp/text_prompt.h"
#include "platform/file_dialogs.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace otterterm {

class SshSession;

// What the file browser needs from the app: the dialogs and the short messages.
struct SftpServices {
    FileDialogs& fileDialogs;
    std::function<void(const QString&)> showMessage;
};

// The file browser over SFTP on one session's connection: one remote directory at a time, with
// folder creation, upload, download, rename and delete; transfers run under a progress dialog.
class SftpScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
    Q_PROPERTY(QObject* entries READ entriesObject CONSTANT)
    Q_PROPERTY(bool progressOpen READ progressOpen NOTIFY progressChanged)
    Q_PROPERTY(QString progressTitle READ progressTitle NOTIFY progressChanged)
    // -1 while the transfer has not reported a fraction (the bar is indeterminate).
    Q_PROPERTY(double progressFraction READ progressFraction NOTIFY progressChanged)
    Q_PROPERTY(QString progressDetail READ progressDetail NOTIFY progressChanged)
    Q_PROPERTY(QObject* textPrompt READ textPromptObject CONSTANT)
    Q_PROPERTY(QObject* confirmPrompt READ confirmPromptObject CONSTANT)
public:
    // Starts opening the session's SFTP client at once.
    SftpScreen(SshSession* session, SftpServices services, QObject* parent = nullptr);
    ~SftpScreen() override;

    QString title() const { return m_title; }
    const QString& path() const { return m_path; }
    bool loading() const { return m_loading; }
    const QString& error() const { return m_error; }
    bool actionsEnabled() const { return m_client != nullptr; }
    SftpEntryModel& entries() { return m_entries; }
    bool progressOpen() const { return m_progressOpen; }
    const QString& progressTitle() const { return m_progressTitle; }
    double progressFraction() const { return m_fraction; }
    QString progressDetail() const;
    TextPrompt& textPrompt() { return m_textPrompt; }
    ConfirmPrompt& confirmPrompt() { return m_confirmPrompt; }

    // "Retry": opens the client when there is none yet, else reloads.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void reload();
    // A click or Enter on a row: ".." goes up, a directory opens, an image previews.
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void goUp();
    Q_INVOKABLE void newFolder();
    Q_INVOKABLE void upload();
    // Files dropped on the listing, uploaded one after the other.
    Q_INVOKABLE void uploadUrls(const QList<QUrl>& urls);
    // Reads an image file into the session's images; imageAdded asks the page to show it.
    Q_INVOKABLE void view(int row);
    Q_INVOKABLE void download(int row);
    Q_INVOKABLE void rename(int row);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void cancelTransfer();

    // The flows, for tests to wait on.
    QCoro::Task<> open();
    QCoro::Task<> refresh();
    // Lists the directory and only then shows it, path and rows together, so the rows shown while it
    // loads still act on the folder they belong to; a later load supersedes one still running.
    QCoro::Task<> openDirectory(QString path);
    QCoro::Task<> makeFolder();
    QCoro::Task<> chooseAndUpload();
    QCoro::Task<> uploadFiles(QStringList localPaths);
    QCoro::Task<> viewEntry(SftpEntry entry);
    QCoro::Task<> downloadEntry(SftpEntry entry);
    QCoro::Task<> renameEntry(SftpEntry entry);
    QCoro::Task<> removeEntry(SftpEntry entry);

signals:
    void changed();
    void progressChanged();
    // A previewed image joined the session's images at this index.
    void imageAdded(int index);

private:
    QObject* entriesObject() { return &m_entries; }
    QObject* textPromptObject() { return &m_textPrompt; }
    QObject* confirmPromptObject() { return &m_confirmPrompt; }

    template <typename T>
    using StartTransfer = std::function<ssh::SftpClient::Transfer<T>(ssh::TransferProgress)>;
    // Shows the progress dialog over the transfer start() begins until it ends and gives its result;
    // none when it failed or was cancelled (the message is shown and the directory reloaded).
    template <typename T> QCoro::Task<std::optional<T>> withProgress(QString title, StartTransfer<T> start);
    void failWith(const QString& error);

    QPointer<SshSession> m_session;
    SftpServices m_services;
    QString m_title;
    std::shared_ptr<ssh::SftpClient> m_client;
    QString m_path = QStringLiteral("/");
    SftpEntryModel m_entries;
    QString m_error;
    bool m_loading = true;
    quint64 m_loads = 0; // counts the loads started, so only the latest one is shown

    bool m_progressOpen = false;
    QString m_progressTitle;
    double m_fraction = -1;
    uint64_t m_done = 0;
    uint64_t m_total = 0;
    QElapsedTimer m_clock;
    std::optional<int> m_transferId;
    bool m_cancelled = false;

    TextPrompt m_textPrompt;
    ConfirmPrompt m_confirmPrompt;
};

// Makes the browser of a session for the page that shows it; the screen lives as long as the page.
class SftpScreens : public QObject {
    Q_OBJECT
public:
    SftpScreens(SftpServices services, QObject* parent = nullptr);

    // The top bar's "Files (SFTP)": asks the window to show the browser of the session.
    Q_INVOKABLE void open(QObject* session);
    Q_INVOKABLE QObject* create(QObject* session, QObject* page);

signals:
    void openRequested(QObject* session);

private:
    SftpServices m_services;
};

} // namespace otterterm
