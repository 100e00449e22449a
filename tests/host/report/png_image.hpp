// Reading the pixels of a PNG file from a test (8-bit RGB or RGBA, not interlaced: what
// Chromium's --screenshot writes), to tell a drawn page from a blank one.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace vek::test {

struct PngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t channels = 0;         // 3 (RGB) or 4 (RGBA)
    std::vector<std::uint8_t> pixels; // rows top first, channels per pixel
};

// Takes the bytes of a file; returns its image, or nothing when it is not a PNG of that
// kind or its data is damaged.
inline std::optional<PngImage> decode_png(const std::string& bytes) {
    const auto u32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
               (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
    };
    if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return std::nullopt;
    }
    PngImage image;
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = u32(at);
        const std::string type = bytes.substr(at + 4, 4);
        if (at + 12 + length > bytes.size()) {
            return std::nullopt;
        }
        const std::size_t data = at + 8;
        if (type == "IHDR") {
            image.width = u32(data);
            image.height = u32(data + 4);
            const int depth = std::uint8_t(bytes[data + 8]);
            const int colour = std::uint8_t(bytes[data + 9]);
            const int interlace = std::uint8_t(bytes[data + 12]);
            if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0) {
                return std::nullopt;
            }
            image.channels = colour == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            compressed += bytes.substr(data, length);
        }
        at += 12 + length;
    }
    if (image.channels == 0) {
        return std::nullopt;
    }
    const std::size_t stride = image.width * image.channels;
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    uLongf raw_size = raw.size();
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()),
                   compressed.size()) != Z_OK ||
        raw_size != raw.size()) {
        return std::nullopt;
    }
    // Undo each row's filter (None, Sub, Up, Average, Paeth).
    image.pixels.assign(stride * image.height, 0);
    const std::size_t bpp = image.channels;
    for (std::size_t y = 0; y < image.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* out = &image.pixels[y * stride];
        const std::uint8_t* up = y > 0 ? &image.pixels[(y - 1) * stride] : nullptr;
        for (std::size_t x = 0; x < stride; ++x) {
            const int a = x >= bpp ? out[x - bpp] : 0;
            const int b = up ? up[x] : 0;
            const int c = (up && x >= bpp) ? up[x - bpp] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                predicted = 0;
                break;
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default:
                return std::nullopt;
            }
            out[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return image;
}

} // namespace vek::test
