#pragma once

#include <functional>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

namespace otterterm::ssh {

// What the channels of one connection share with its I/O loop.
struct ChannelActivity {
    // Packets came for some channel since the loop last looked, possibly while another was read.
    bool packetsArrived = false;
    // The bytes libssh has taken from the connection's socket so far.
    ssh_counter_struct transport{};
};

// One open libssh channel, served by its connection's I/O thread. The base moves input towards the
// remote side and reads the remote streams; each kind of channel says where the output goes and
// when it is over.
class IoChannel {
public:
    IoChannel(ssh_channel channel, ChannelActivity& activity);
    virtual ~IoChannel();
    IoChannel(const IoChannel&) = delete;
    IoChannel& operator=(const IoChannel&) = delete;

    // One turn of the loop: moves what it can both ways. False once the channel is over, with the
    // reason in error when it failed. Sets more when work is left for the next turn.
    virtual bool pump(bool& more, std::string& error) = 0;
    // The channel is over (error is empty for a normal end): tells whoever waits on it.
    virtual void finish(const std::string& error) = 0;
    // Descriptors other than the session socket that have work for this channel.
    virtual void addPollFds(std::vector<pollfd>&) const {}

    void queueInput(std::string_view data) { m_toRemote.append(data); }
    // Keeps at most maxBytes of input sent that the remote side has not given back as window yet.
    void limitInFlight(uint32_t maxBytes);
    // Queued input could go out now: the window grew after this channel's turn, for example while
    // another channel was read.
    bool canSendMore() const { return inputPending() && sendableNow() > 0; }
    // Sends a window-change request; false when it could not be sent.
    bool resize(int cols, int rows);
    // Closes the channel on the wire (unless the transport is gone) and frees it.
    void release(bool transportAlive);

protected:
    static constexpr size_t kReadChunk = 64 * 1024;

    // Sends queued input as far as the remote window allows, then EOF once asked for and drained.
    bool sendInput(std::string& error);
    void requestEof() { m_eofWanted = true; }
    bool inputPending() const { return !m_toRemote.empty(); }
    size_t inputQueued() const { return m_toRemote.size(); }
    bool eofSent() const { return m_eofSent; }
    // Reads one stream into sink while mayRead() allows, up to a budget per turn so channels and
    // commands take turns; eof turns true at its end. False on an error.
    bool readStream(bool isStderr, bool& eof, bool& more, std::string& error,
                    const std::function<bool()>& mayRead,
                    const std::function<void(const char*, size_t)>& sink);
    bool remoteClosed() const { return ssh_channel_is_closed(m_channel); }
    // The command's exit status, once the server has sent it.
    std::optional<int> exitStatus() const { return m_exitStatus; }

    bool m_stdoutEof = false;
    bool m_stderrEof = false;
    // Carries bulk data (tunnels, forwards): readStream keeps on while the socket has more.
    bool m_bulk = false;

private:
    size_t sendableNow() const;
    // ssh_channel_read_nonblocking for bulk channels, growing the receive window as it goes.
    int readBulk(int stream, char* buf);

    ssh_channel m_channel;
    const ssh_counter_struct& m_transport;
    bool& m_packetsArrived;
    std::optional<int> m_exitStatus;
    ssh_channel_callbacks_struct m_callbacks{};
    std::string m_toRemote;
    bool m_eofWanted = false;
    bool m_eofSent = false;
    uint32_t m_openWindow = 0;
    uint32_t m_readSinceGrow = UINT32_MAX; // the first read grows the window
    std::optional<uint32_t> m_inFlightLimit;
};

} // namespace otterterm::ssh
