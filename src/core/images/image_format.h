#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace otterterm {

// The image formats a session keeps, in this order.
enum class ImageFormat { png, jpeg, gif, webp, bmp };

// "PNG", "JPEG", "GIF", "WebP", "BMP".
std::string_view imageFormatLabel(ImageFormat format);
// "png", "jpg", "gif", "webp", "bmp".
std::string_view imageFormatExtension(ImageFormat format);

// The format from the file's leading signature; none when no known signature matches.
std::optional<ImageFormat> sniffImageFormat(std::string_view bytes);

// A file name that is safe to show and to save under: the last path piece, only letters, digits,
// ".", "_" and "-", no leading dots, at most its last 64 characters, "image" when nothing is left.
std::string sanitizeImageName(std::string_view name);

// The name when there is one, else "image." and the format's extension.
std::string imageDisplayName(const std::optional<std::string>& name, ImageFormat format);

// "512 B", "12.3 KB", "1.0 MB".
std::string formatByteSize(std::int64_t bytes);

} // namespace otterterm
