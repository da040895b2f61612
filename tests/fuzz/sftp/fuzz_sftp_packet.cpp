// Every byte from an SFTP server goes through the framing and one of the reply readers: none of them
// may crash or read past the packet, whatever the bytes.
#include "core/ssh/sftp_packet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace otterterm::sftp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    while (true) {
        bool bad = false;
        const auto frame = nextFrame(stream, bad);
        if (!frame)
            return 0;
        if (frame->size > stream.size() || frame->size < 5)
            std::abort();
        stream.remove_prefix(frame->size);
        if (frame->type == PacketType::version) {
            decodeVersion(frame->body);
            continue;
        }
        // Every reader on every body, as a confused server could send any of them.
        PacketReader ids(frame->body);
        ids.u32();
        PacketReader status = ids, names = ids, limits = ids, attributes = ids, strings = ids;
        decodeStatus(status);
        if (const auto entries = decodeNames(names); entries && entries->size() > frame->body.size() / 12)
            std::abort(); // each entry takes at least 12 bytes
        decodeLimits(limits);
        attributes.attributes();
        if (strings.string().size() > frame->body.size())
            std::abort();
    }
}
