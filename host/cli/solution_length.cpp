#include "host/cli/solution_length.hpp"

#include <zlib.h>

#include <string>

namespace vek::host {

namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

// The bytes of the Base64 text's first `chars` characters (a multiple of 4), up to the
// first character that is not Base64.
std::string base64_prefix(std::string_view text, std::size_t chars) {
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size() && i < chars; ++i) {
        const int v = base64_value(text[i]);
        if (v < 0) {
            break;
        }
        group = group << 6 | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xff);
        }
    }
    return bytes;
}

} // namespace

std::optional<std::uint64_t> declared_solution_length(std::string_view text) {
    // The zlib header and the first deflate block's start; 8 bytes of output need few
    // input bytes, and more only when the stream opens with a stored block.
    for (const std::size_t chars : {std::size_t{256}, text.size()}) {
        const std::string compressed = base64_prefix(text, chars);
        z_stream z{};
        if (inflateInit(&z) != Z_OK) {
            return std::nullopt;
        }
        unsigned char out[8];
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        z.avail_in = static_cast<uInt>(compressed.size());
        z.next_out = out;
        z.avail_out = sizeof out;
        const int status = inflate(&z, Z_SYNC_FLUSH);
        const bool whole = z.avail_out == 0;
        inflateEnd(&z);
        if (whole) {
            std::uint64_t length = 0;
            for (int i = 7; i >= 0; --i) {
                length = length << 8 | out[i];
            }
            return length;
        }
        if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END) {
            return std::nullopt;
        }
        if (chars >= text.size()) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace vek::host
