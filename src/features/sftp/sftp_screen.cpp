/*
 * Runs the SFTP file browser for one session. The constructor starts open(), which gets the
 * session's client and home path and then lists that directory. Every later action is a coroutine
 * started from a Q_INVOKABLE; each keeps a QPointer to the screen and checks it after awaits,
 * because the owning page can delete the screen mid-flow. Directory loads are numbered in m_loads
 * so only the newest result is shown. Transfers go through withProgress, which owns the progress
 * state, the transfer id used by cancelTransfer, and the reload after a failure. SftpScreens only
 * relays open requests and builds screens parented to their pages.
 */
#include "features/sftp/sftp_screen.h"

#include "core/error.h"
#include "core/images/image_format.h"
#include "core/images/terminal_images.h"
#include "core/ssh_session.h"

#include <QFileInfo>

namespace otterterm {

namespace {

// A preview reads the whole file into memory, so it is capped at what the session's images hold.
constexpr uint64_t kMaxPreviewBytes = SessionImages::kMaxTotalBytes;

// Copies each name and whatever attributes the server sent. Missing attributes stay as empty
// optionals.
QVector<SftpEntry> toEntries(const std::vector<sftp::NameEntry>& names) {
    QVector<SftpEntry> entries;
    entries.reserve(static_cast<qsizetype>(names.size()));
    for (const auto& n : names)
        entries.push_back({QString::fromStdString(n.name), n.attributes.size, n.attributes.mtime,
                           n.attributes.permissions});
    return entries;
}

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// With a null session the title is just the prefix, and open() then fails with "Session is not
// connected".
SftpScreen::SftpScreen(SshSession* session, SftpServices services, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_services(std::move(services))
    , m_title(QStringLiteral("Files — ") + (session ? session->title() : QString())) {
    open();
}

SftpScreen::~SftpScreen() {
    // A transfer still running stops with the screen; the client stays with the session.
    cancelTransfer();
}

// Empty until some bytes have moved. The rate is bytes per elapsed second: 3145728 bytes after
// 2000 ms is 1572864 B/s, shown as "1.5 MB/s".
QString SftpScreen::progressDetail() const {
    if (!m_progressOpen || m_done == 0)
        return {};
    QString text = formatSize(m_done);
    if (m_total > 0)
        text += QStringLiteral(" of ") + formatSize(m_total);
    const qint64 ms = m_clock.elapsed();
    if (ms > 0)
        text += QStringLiteral("  ·  ") +
                formatSize(static_cast<uint64_t>(double(m_done) * 1000.0 / double(ms))) +
                QStringLiteral("/s");
    return text;
}

QCoro::Task<> SftpScreen::open() {
    QPointer<SftpScreen> self(this);
    try {
        if (!m_session)
            throw Error("Session is not connected");
        auto sftp = m_session->sftp();
        std::shared_ptr<ssh::SftpClient> client = co_await sftp;
        // The screen can be destroyed while the client is being fetched. self is then null and the
        // flow stops without touching members.
        if (!self)
            co_return;
        auto home = client->realPath(".");
        const std::string start = co_await home;
        if (!self)
            co_return;
        // The client is stored only once the home path is known, so actionsEnabled stays false
        // until there is a directory to act in.
        m_client = client;
        m_path = QString::fromStdString(start);
        emit changed();
    } catch (const std::exception& e) {
        // On failure m_client stays empty, which makes retry() run open() again.
        if (self)
            failWith(errorText(e));
        co_return;
    }
    co_await refresh();
}

void SftpScreen::failWith(const QString& error) {
    m_error = error;
    m_loading = false;
    emit changed();
}

QCoro::Task<> SftpScreen::refresh() {
    co_await openDirectory(m_path);
}

QCoro::Task<> SftpScreen::openDirectory(QString path) {
    QPointer<SftpScreen> self(this);
    if (!m_client)
        co_return;
    // Example: if a load of /a (attempt 1) is still running when /b starts (attempt 2), the /a
    // result is discarded when it arrives, whether it succeeded or failed.
    const quint64 attempt = ++m_loads;
    m_loading = true;
    emit changed();
    try {
        auto listing = m_client->list(path.toStdString());
        const std::vector<sftp::NameEntry> names = co_await listing;
        if (!self || attempt != m_loads)
            co_return;
        // m_path changes only together with the rows, so the path shown always matches the
        // listing.
        m_path = std::move(path);
        m_entries.setListing(m_path != QStringLiteral("/"), sortedListing(toEntries(names)));
        m_error.clear();
        m_loading = false;
        emit changed();
    } catch (const std::exception& e) {
        if (!self || attempt != m_loads)
            co_return;
        // The path that failed, so "Retry" loads it again.
        m_path = std::move(path);
        failWith(errorText(e));
    }
}

void SftpScreen::retry() {
    if (m_client)
        refresh();
    else
        open();
}

void SftpScreen::reload() {
    refresh();
}

void SftpScreen::activate(int row) {
    if (m_entries.isUpRow(row)) {
        goUp();
        return;
    }
    const auto entry = m_entries.entryAt(row);
    if (!entry)
        return;
    // A file that does not look like an image does nothing on activation.
    if (entry->isDirectory())
        openDirectory(joinPath(m_path, entry->name));
    else if (looksLikeImage(entry->name))
        view(row);
}

void SftpScreen::goUp() {
    if (m_path != QStringLiteral("/"))
        openDirectory(parentPath(m_path));
}

void SftpScreen::newFolder() {
    if (m_client)
        makeFolder();
}

QCoro::Task<> SftpScreen::makeFolder() {
    QPointer<SftpScreen> self(this);
    auto asked = m_textPrompt.ask(QStringLiteral("New folder"), QStringLiteral("Folder name"));
    const std::optional<QString> name = co_await asked;
    // A cancelled prompt or an empty name creates nothing. The name is joined as typed, so "a/b"
    // targets a nested path under the current directory.
    if (!self || !name || name->isEmpty() || !m_client)
        co_return;
    try {
        auto made = m_client->makeDirectory(joinPath(m_path, *name).toStdString());
        co_await made;
    } catch (const std::exception& e) {
        if (self)
            m_services.showMessage(QStringLiteral("Failed to create folder: ") + errorText(e));
        co_return;
    }
    if (self)
        co_await refresh();
}

void SftpScreen::rename(int row) {
    if (const auto entry = m_entries.entryAt(row); entry && m_client)
        renameEntry(*entry);
}

QCoro::Task<> SftpScreen::renameEntry(SftpEntry entry) {
    QPointer<SftpScreen> self(this);
    auto asked = m_textPrompt.ask(QStringLiteral("Rename"), QStringLiteral("New name"), entry.name);
    const std::optional<QString> name = co_await asked;
    // Renaming to the same name is skipped. Both paths are built in the directory shown when the
    // rename runs.
    if (!self || !name || name->isEmpty() || *name == entry.name || !m_client)
        co_return;
    try {
        auto renamed = m_client->rename(joinPath(m_path, entry.name).toStdString(),
                                        joinPath(m_path, *name).toStdString());
        co_await renamed;
    } catch (const std::exception& e) {
        if (self)
            m_services.showMessage(QStringLiteral("Failed to rename: ") + errorText(e));
        co_return;
    }
    if (self)
        co_await refresh();
}

void SftpScreen::remove(int row) {
    if (const auto entry = m_entries.entryAt(row); entry && m_client)
        removeEntry(*entry);
}

QCoro::Task<> SftpScreen::removeEntry(SftpEntry entry) {
    QPointer<SftpScreen> self(this);
    auto asked = m_confirmPrompt.ask(QStringLiteral("Delete ") + entry.name + QLatin1Char('?'),
                                     QStringLiteral("This cannot be undone."), QStringLiteral("Delete"));
    const bool yes = co_await asked;
    if (!self || !yes || !m_client)
        co_return;
    try {
        const std::string path = joinPath(m_path, entry.name).toStdString();
        // Directories and files need different SFTP calls. isDirectory is false for a symbolic
        // link, so a link is removed as a file.
        auto removed = entry.isDirectory() ? m_client->removeDirectory(path) : m_client->removeFile(path);
        co_await removed;
    } catch (const std::exception& e) {
        if (self)
            m_services.showMessage(QStringLiteral("Failed to delete: ") + errorText(e));
        co_return;
    }
    if (self)
        co_await refresh();
}

template <typename T>
QCoro::Task<std::optional<T>> SftpScreen::withProgress(QString title, StartTransfer<T> start) {
    // Resets every progress field before starting, so numbers from an earlier transfer never show.
    QPointer<SftpScreen> self(this);
    m_progressOpen = true;
    m_progressTitle = std::move(title);
    m_fraction = -1;
    m_done = m_total = 0;
    m_cancelled = false;
    m_clock.start();
    emit progressChanged();
    // The callback holds only a QPointer, so reports that arrive after the screen is gone or the
    // dialog has closed are ignored. Examples: 512 of 2048 gives 0.25; a total of 0 keeps -1
    // (indeterminate); done beyond total is clamped to 1.
    auto report = [self](uint64_t done, uint64_t total) {
        if (!self || !self->m_progressOpen)
            return;
        self->m_done = done;
        self->m_total = total;
        self->m_fraction = total >= 1 ? std::min(1.0, double(done) / double(total)) : -1;
        emit self->progressChanged();
    };
    const ssh::SftpClient::Transfer<T> transfer = start(report);
    // Recorded so cancelTransfer can name this transfer. It is cleared as soon as the transfer
    // ends.
    m_transferId = transfer.id;
    std::optional<T> result;
    std::optional<QString> failure;
    try {
        auto done = transfer.done;
        result = co_await done;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return std::nullopt;
    m_transferId.reset();
    // m_cancelled tells a user cancel apart from a real error, since both end the transfer with an
    // exception.
    if (failure)
        m_services.showMessage(m_cancelled ? QStringLiteral("Transfer cancelled")
                                           : QStringLiteral("Transfer failed: ") + *failure);
    m_progressOpen = false;
    emit progressChanged();
    // The reload runs after the dialog closes. uploadFiles relies on it and does not reload again
    // after a failure.
    if (failure)
        co_await refresh();
    co_return result;
}

void SftpScreen::cancelTransfer() {
    // Does nothing when no transfer is running. withProgress reads the flag when the cancelled
    // transfer ends.
    if (!m_transferId || !m_client)
        return;
    m_cancelled = true;
    m_client->cancel(*m_transferId);
}

void SftpScreen::view(int row) {
    if (const auto entry = m_entries.entryAt(row); entry && !entry->isDirectory() && m_client)
        viewEntry(*entry);
}

QCoro::Task<> SftpScreen::viewEntry(SftpEntry entry) {
    QPointer<SftpScreen> self(this);
    // A missing size counts as 0 and passes this check, but readAll is still capped at
    // kMaxPreviewBytes.
    if (entry.size.value_or(0) > kMaxPreviewBytes) {
        m_services.showMessage(entry.name +
                               QStringLiteral(" is too large to preview — use Download instead."));
        co_return;
    }
    const std::string remote = joinPath(m_path, entry.name).toStdString();
    auto run = withProgress<QByteArray>(
        QStringLiteral("Opening ") + entry.name, [client = m_client, remote](ssh::TransferProgress report) {
            return client->readAll(remote, kMaxPreviewBytes, std::move(report));
        });
    const std::optional<QByteArray> bytes = co_await run;
    if (!self || !bytes || !m_session)
        co_return;
    const auto format =
        sniffImageFormat(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
    if (!format) {
        m_services.showMessage(entry.name + QStringLiteral(" is not an image we can display."));
        co_return;
    }
    SessionImages* images = m_session->images();
    const QString name = QString::fromStdString(sanitizeImageName(entry.name.toStdString()));
    // add can still refuse the bytes, and that refusal is reported as too large.
    if (!images->add({*bytes, *format, ImageOrigin::sftp, name})) {
        m_services.showMessage(entry.name + QStringLiteral(" is too large to preview."));
        co_return;
    }
    // The index is the last position in the session's images after the add.
    emit imageAdded(static_cast<int>(images->images().size()) - 1);
}

void SftpScreen::download(int row) {
    if (const auto entry = m_entries.entryAt(row); entry && !entry->isDirectory() && m_client)
        downloadEntry(*entry);
}

QCoro::Task<> SftpScreen::downloadEntry(SftpEntry entry) {
    QPointer<SftpScreen> self(this);
    auto chosen = m_services.fileDialogs.saveFile(QStringLiteral("Save file"), entry.name);
    const std::optional<QString> local = co_await chosen;
    if (!self || !local || !m_client)
        co_return;
    const std::string remote = joinPath(m_path, entry.name).toStdString();
    auto run = withProgress<uint64_t>(
        QStringLiteral("Downloading ") + entry.name,
        [client = m_client, remote, local = local->toStdString()](ssh::TransferProgress report) {
            return client->download(remote, local, std::move(report));
        });
    const std::optional<uint64_t> moved = co_await run;
    if (self && moved)
        m_services.showMessage(QStringLiteral("Saved to ") + *local);
}

void SftpScreen::upload() {
    if (m_client)
        chooseAndUpload();
}

QCoro::Task<> SftpScreen::chooseAndUpload() {
    QPointer<SftpScreen> self(this);
    auto chosen = m_services.fileDialogs.openFile(QStringLiteral("Upload file"));
    const std::optional<QString> local = co_await chosen;
    if (!self || !local)
        co_return;
    auto run = uploadFiles(QStringList(*local));
    co_await run;
}

void SftpScreen::uploadUrls(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    // URLs that are not local files are dropped, and nothing starts if none remain.
    if (m_client && !paths.isEmpty())
        uploadFiles(paths);
}

QCoro::Task<> SftpScreen::uploadFiles(QStringList localPaths) {
    QPointer<SftpScreen> self(this);
    // Files go one at a time. The first failure or cancel stops the rest, and the directory is
    // reloaded once after all of them succeed.
    for (const QString& local : localPaths) {
        if (!self || !m_client)
            co_return;
        // The remote name is the last part of the local path: "/home/me/a.txt" goes to "a.txt" in
        // the current directory.
        const QString name = local.section(QLatin1Char('/'), -1);
        auto run = withProgress<uint64_t>(
            QStringLiteral("Uploading ") + name,
            [client = m_client, local = local.toStdString(), remote = joinPath(m_path, name).toStdString()](
                ssh::TransferProgress report) { return client->upload(local, remote, std::move(report)); });
        const std::optional<uint64_t> moved = co_await run;
        if (!moved)
            co_return; // the failure reloaded the directory
    }
    if (self)
        co_await refresh();
}

SftpScreens::SftpScreens(SftpServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services)) {}

void SftpScreens::open(QObject* session) {
    emit openRequested(session);
}

QObject* SftpScreens::create(QObject* session, QObject* page) {
    // The page becomes the parent, so Qt deletes the screen along with the page. An object that is
    // not an SshSession casts to null, and the screen then shows the not-connected error.
    return new SftpScreen(qobject_cast<SshSession*>(session), m_services, page);
}

} // namespace otterterm
