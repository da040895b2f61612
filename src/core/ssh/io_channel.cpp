#include "core/ssh/io_channel.h"

#include "core/ssh/session_error.h"

#include <algorithm>
#include <memory>

namespace otterterm::ssh {

namespace {
constexpr size_t kReadBudget = 1024 * 1024;

// libssh 0.10 keeps a channel's receive window between 640 KB and 1.28 MB, too little to keep a fast
// sender busy. A read that asks for more than the channel holds plus its window grows the window to
// the amount asked for: bulk channels ask for this much each time they have read a quarter of it,
// so the server may keep about 2 MiB in flight, as with OpenSSH's own client.
constexpr uint32_t kBulkWindow = 2 * 1024 * 1024;

// A read may return up to kBulkWindow bytes; one buffer serves all bulk channels of an I/O thread.
char* bulkBuffer() {
    thread_local const std::unique_ptr<char[]> buffer(new char[kBulkWindow]);
    return buffer.get();
}
} // namespace

IoChannel::IoChannel(ssh_channel channel, ChannelActivity& activity)
    : m_channel(channel)
    , m_transport(activity.transport)
    , m_packetsArrived(activity.packetsArrived) {
    // A read of one channel can make libssh take in packets for another, which then wait in its
    // buffers rather than on the socket; these callbacks flag any arrival so the loop looks again
    // before it sleeps in poll(). The data itself stays in libssh's buffer.
    ssh_callbacks_init(&m_callbacks);
    m_callbacks.userdata = this;
    m_callbacks.channel_data_function = [](ssh_session, ssh_channel, void*, uint32_t, int, void* self) {
        static_cast<IoChannel*>(self)->m_packetsArrived = true;
        return 0;
    };
    m_callbacks.channel_eof_function = [](ssh_session, ssh_channel, void* self) {
        static_cast<IoChannel*>(self)->m_packetsArrived = true;
    };
    m_callbacks.channel_close_function = [](ssh_session, ssh_channel, void* self) {
        static_cast<IoChannel*>(self)->m_packetsArrived = true;
    };
    m_callbacks.channel_exit_status_function = [](ssh_session, ssh_channel, int status, void* self) {
        auto* channel = static_cast<IoChannel*>(self);
        channel->m_exitStatus = status;
        channel->m_packetsArrived = true;
    };
    ssh_set_channel_callbacks(m_channel, &m_callbacks);
}

IoChannel::~IoChannel() {
    if (m_channel)
        release(false);
}

void IoChannel::release(bool transportAlive) {
    if (!m_channel)
        return;
    ssh_remove_channel_callbacks(m_channel, &m_callbacks);
    if (transportAlive && !ssh_channel_is_closed(m_channel))
        ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
    m_channel = nullptr;
}

bool IoChannel::resize(int cols, int rows) {
    return ssh_channel_change_pty_size(m_channel, cols, rows) != SSH_ERROR;
}

void IoChannel::limitInFlight(uint32_t maxBytes) {
    m_openWindow = ssh_channel_window_size(m_channel);
    m_inFlightLimit = maxBytes;
}

size_t IoChannel::sendableNow() const {
    const uint32_t window = ssh_channel_window_size(m_channel);
    size_t allowed = std::min<size_t>(m_toRemote.size(), window);
    if (m_inFlightLimit) {
        // What the remote side has received but not yet handed back as window.
        const uint32_t inFlight = m_openWindow > window ? m_openWindow - window : 0;
        allowed = std::min<size_t>(allowed, *m_inFlightLimit > inFlight ? *m_inFlightLimit - inFlight : 0);
    }
    return allowed;
}

bool IoChannel::sendInput(std::string& error) {
    while (!m_toRemote.empty()) {
        // Nothing to send yet: the window adjust arrives on the session socket.
        const size_t allowed = sendableNow();
        if (allowed == 0)
            break;
        const int n = ssh_channel_write(m_channel, m_toRemote.data(), static_cast<uint32_t>(allowed));
        if (n == SSH_ERROR) {
            error = sessionError(ssh_channel_get_session(m_channel));
            return false;
        }
        if (n <= 0)
            break;
        m_toRemote.erase(0, static_cast<size_t>(n));
    }
    if (m_eofWanted && m_toRemote.empty() && !m_eofSent) {
        ssh_channel_send_eof(m_channel);
        m_eofSent = true;
    }
    return true;
}

int IoChannel::readBulk(int stream, char* buf) {
    const int held = ssh_channel_poll(m_channel, stream);
    if (held <= 0)
        return held;
    const bool grow = m_readSinceGrow >= kBulkWindow / 4;
    const uint32_t count = grow ? kBulkWindow : std::min<uint32_t>(static_cast<uint32_t>(held), kBulkWindow);
    const int n = ssh_channel_read(m_channel, buf, count, stream);
    if (grow)
        m_readSinceGrow = 0;
    if (n > 0)
        m_readSinceGrow += static_cast<uint32_t>(n);
    return n;
}

bool IoChannel::readStream(bool isStderr, bool& eof, bool& more, std::string& error,
                           const std::function<bool()>& mayRead,
                           const std::function<void(const char*, size_t)>& sink) {
    char chunk[kReadChunk];
    char* const buf = m_bulk ? bulkBuffer() : chunk;
    size_t budget = kReadBudget;
    while (!eof && budget > 0 && mayRead()) {
        const uint64_t taken = m_transport.in_bytes;
        const int n = m_bulk ? readBulk(isStderr ? 1 : 0, buf)
                             : ssh_channel_read_nonblocking(m_channel, buf, sizeof chunk, isStderr ? 1 : 0);
        if (n > 0) {
            sink(buf, static_cast<size_t>(n));
            budget -= std::min<size_t>(budget, static_cast<size_t>(n));
            if (budget == 0)
                more = true;
        } else if (n == SSH_EOF) {
            eof = true;
        } else if (n == 0 || n == SSH_AGAIN) {
            // libssh takes at most 4 KiB from the socket per read, and a packet is up to 32 KiB: a bulk
            // channel tries again at once while bytes come in, rather than after another turn of the
            // loop. Others stop, so they never pull a bulk channel's data into libssh's buffers.
            if (!m_bulk || m_transport.in_bytes == taken)
                return true;
            // Packets for other channels count too, so this turn still ends.
            budget -= std::min<size_t>(budget, m_transport.in_bytes - taken);
            if (budget == 0)
                more = true;
        } else {
            error = sessionError(ssh_channel_get_session(m_channel));
            return false;
        }
    }
    return true;
}

} // namespace otterterm::ssh
