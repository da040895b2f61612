// What the largest inline image costs on its way from the remote output to a decoded file,
// counted by this program's own operator new: the sequence's body held by the terminal, then the
// decoded file beside it, and no copy of the 11 MiB body in between.
#include "core/escape_guard.h"
#include "core/images/inline_image_protocol.h"
#include "core/keygen/pem.h"
#include "core/terminal/terminal.h"
#include "counted_allocations.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace otterterm {
namespace {

using test::g_liveBytes;
using test::g_peakBytes;

constexpr std::size_t kMiB = 1048576;

TEST(ImagePathMemory, AnEightMebibyteImageCostsItsBodyAndItsFile) {
    std::string file = "\x89PNG\r\n\x1a\n";
    for (unsigned i = 0; file.size() < kMaxInlineImageBytes; ++i)
        file.push_back(static_cast<char>(i * 2654435761u >> 24));
    const std::string sequence =
        "\x1b]1337;File=name=" + keygen::base64({reinterpret_cast<const std::uint8_t*>("big.png"), 7}) +
        ";size=8388608;inline=1:" +
        keygen::base64({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}) + "\x07";

    terminal::Terminal terminal(80, 24);
    EscapeGuard guard;
    std::size_t decoded = 0;
    terminal.onPrivateOsc = [&](std::string_view code, const std::vector<std::string_view>& args) {
        const PrivateOscResult result = readPrivateOsc(code, args);
        if (const auto* image = std::get_if<ReceivedImage>(&result))
            decoded = image->bytes.size();
    };
    std::string guarded;
    auto feed = [&](std::string_view piece) {
        guarded.clear();
        guard.filter(piece, guarded);
        terminal.write(guarded);
    };

    const std::size_t base = g_liveBytes;
    g_peakBytes = g_liveBytes;
    constexpr std::size_t kPiece = 64 * 1024;
    const std::string_view body(sequence.data(), sequence.size() - 1);
    for (std::size_t at = 0; at < body.size(); at += kPiece)
        feed(body.substr(at, kPiece));
    const std::size_t beforeEnd = g_liveBytes;
    g_peakBytes = g_liveBytes;
    feed("\x07");
    const std::size_t atEnd = g_peakBytes - beforeEnd;
    std::printf("%.1f MiB sequence: %.1f MiB held before its end, %.1f MiB more at its end\n",
                double(sequence.size()) / kMiB, double(beforeEnd - base) / kMiB, double(atEnd) / kMiB);

    EXPECT_EQ(decoded, file.size());
    // One growing buffer for the body.
    EXPECT_LE(beforeEnd - base, sequence.size() + sequence.size() / 2 + 4 * kMiB);
    // At the end only the decoded file is added; the body is read where it lies.
    EXPECT_LE(atEnd, file.size() + kMiB);
}

} // namespace
} // namespace otterterm
