#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace otterterm::ssh {

class SftpChannel;

// Bytes moved so far and the size expected (0 when unknown).
using TransferProgress = std::function<void(uint64_t done, uint64_t total)>;
// Null on success, else the reason; and the bytes moved.
using TransferDone = std::function<void(const std::string* error, uint64_t moved)>;

// Where a download's bytes go, at their offsets (replies may come in any order).
class DownloadSink {
public:
    virtual ~DownloadSink() = default;
    virtual bool open(std::string& error) = 0;
    virtual bool write(uint64_t offset, std::string_view data, std::string& error) = 0;
    // False when what was written could not be kept.
    virtual bool close(std::string& error) = 0;
};

// A local file, created or emptied.
class FileSink : public DownloadSink {
public:
    explicit FileSink(std::string path)
        : m_path(std::move(path)) {}
    ~FileSink() override;
    bool open(std::string& error) override;
    bool write(uint64_t offset, std::string_view data, std::string& error) override;
    bool close(std::string& error) override;

private:
    std::string m_path;
    int m_fd = -1;
};

// Memory, up to a limit.
class MemorySink : public DownloadSink {
public:
    explicit MemorySink(uint64_t limit)
        : m_limit(limit) {}
    bool open(std::string&) override { return true; }
    bool write(uint64_t offset, std::string_view data, std::string& error) override;
    bool close(std::string&) override { return true; }
    std::string take() { return std::move(m_bytes); }

private:
    uint64_t m_limit;
    std::string m_bytes;
};

// One file moving over an SftpChannel with many requests in flight. It opens the remote file,
// streams, and closes the remote file in every case; done is called exactly once.
class SftpTransfer : public std::enable_shared_from_this<SftpTransfer> {
public:
    // As many requests in flight as OpenSSH's sftp keeps.
    static constexpr int kMaxInFlight = 64;

    SftpTransfer(TransferProgress progress, TransferDone done)
        : m_progress(std::move(progress))
        , m_done(std::move(done)) {}
    virtual ~SftpTransfer() = default;

    virtual void start(SftpChannel& channel) = 0;
    // Sends requests while it may; called again whenever the channel has been served.
    virtual void fill(SftpChannel& channel) = 0;
    void fail(SftpChannel& channel, const std::string& error);
    bool finished() const { return m_finished; }

protected:
    // The remote file is open (and the local side ready): requests may flow.
    void beginStreaming(SftpChannel& channel, uint64_t total);
    // Closes the remote file, then reports success (or the failure of the close).
    void complete(SftpChannel& channel);
    void report(uint64_t done, uint64_t total, bool force);
    // The local side is over: false with the reason when its data could not be kept.
    virtual bool closeLocal(std::string& error) = 0;

    std::string m_handle;
    uint64_t m_moved = 0;
    int m_inFlight = 0;
    bool m_streaming = false;
    bool m_finished = false;
    bool m_closing = false;

private:
    void end(const std::string* error);

    TransferProgress m_progress;
    TransferDone m_done;
    std::chrono::steady_clock::time_point m_lastReport;
};

class SftpDownload : public SftpTransfer {
public:
    SftpDownload(std::string remote, std::shared_ptr<DownloadSink> sink, TransferProgress progress,
                 TransferDone done)
        : SftpTransfer(std::move(progress), std::move(done))
        , m_remote(std::move(remote))
        , m_sink(std::move(sink)) {}

    void start(SftpChannel& channel) override;
    void fill(SftpChannel& channel) override;

private:
    bool closeLocal(std::string& error) override { return m_sink->close(error); }
    void readRange(SftpChannel& channel, uint64_t offset, uint32_t length);

    std::string m_remote;
    std::shared_ptr<DownloadSink> m_sink;
    uint64_t m_size = 0; // what the server reported, grown by data found past it
    uint64_t m_next = 0; // first byte not yet asked for
    bool m_eof = false;
};

class SftpUpload : public SftpTransfer {
public:
    SftpUpload(std::string local, std::string remote, TransferProgress progress, TransferDone done)
        : SftpTransfer(std::move(progress), std::move(done))
        , m_local(std::move(local))
        , m_remote(std::move(remote)) {}
    ~SftpUpload() override;

    void start(SftpChannel& channel) override;
    void fill(SftpChannel& channel) override;

private:
    bool closeLocal(std::string& error) override;

    std::string m_local;
    std::string m_remote;
    int m_fd = -1;
    uint64_t m_length = 0;
    uint64_t m_next = 0;
    std::string m_chunk;
};

} // namespace otterterm::ssh
