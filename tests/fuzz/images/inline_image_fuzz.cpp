// Inline images as a session sees them: remote output through UTF-8 decoding, the escape guard and
// the terminal, whose private OSC hook reads the image sequence; the notices go back into the
// terminal after each chunk, as the session writes them. Checks what an accepted image may be.
#include "core/escape_guard.h"
#include "core/images/inline_image_protocol.h"
#include "core/keygen/pem.h"
#include "core/terminal/terminal.h"
#include "core/utf8_decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace ot = otterterm::terminal;
using namespace otterterm;

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

void checkImage(const ReceivedImage& image) {
    check(!image.bytes.empty() && image.bytes.size() <= kMaxInlineImageBytes);
    check(sniffImageFormat(image.bytes) == image.format);
    if (image.name) {
        check(!image.name->empty() && image.name->size() <= 64 && image.name->front() != '.');
        check(sanitizeImageName(*image.name) == *image.name);
    }
}

std::string base64(std::string_view bytes) {
    return keygen::base64({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

} // namespace

// data[0]: bit 0 a small guard cap (data[1] * 16 units), bit 1 wrap the rest as one image sequence:
// the bytes before the first 0 are the header after "File=", the bytes after it the file, sent in
// Base64. Otherwise the rest is remote output in chunks of 1 + data[1] % 64 bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const bool smallCap = data[0] & 1;
    const bool wrap = data[0] & 2;
    const std::size_t chunkSize = 1 + data[1] % 64;
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);

    ot::Terminal terminal(80, 24, 100);
    EscapeGuard guard(smallCap ? std::size_t(data[1]) * 16 : EscapeGuard::kDefaultOscCap);
    Utf8StreamDecoder decoder;
    std::string pendingNotices;
    terminal.onPrivateOsc = [&](std::string_view code, const std::vector<std::string_view>& args) {
        const PrivateOscResult result = readPrivateOsc(code, args);
        if (const auto* image = std::get_if<ReceivedImage>(&result)) {
            checkImage(*image);
            pendingNotices += imageReceivedNotice(imageDisplayName(image->name, image->format), image->format,
                                                  std::int64_t(image->bytes.size()));
        } else if (std::holds_alternative<UnsupportedImage>(result)) {
            pendingNotices += imageDroppedNotice("unsupported format");
        }
    };
    std::string decoded, guarded;
    auto feed = [&](std::string_view bytes) {
        decoded.clear();
        decoder.decode(bytes, decoded);
        guarded.clear();
        guard.filter(decoded, guarded);
        terminal.write(guarded);
        terminal.write(std::exchange(pendingNotices, {}));
    };

    if (wrap) {
        const std::size_t zero = input.find('\0');
        const std::string_view header = input.substr(0, zero);
        const std::string_view file =
            zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
        feed("\x1b]1337;File=" + std::string(header) + ":" + base64(file) + "\x07");
    } else {
        for (std::size_t i = 0; i < input.size(); i += chunkSize)
            feed(input.substr(i, chunkSize));
    }
    feed(decoder.flush());
    (void)terminal.bufferText();
    return 0;
}
