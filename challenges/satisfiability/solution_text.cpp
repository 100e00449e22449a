/*
 * Turns an assignment of 0/1 bytes into printable text and back. Writing puts an 8-byte length
 * before the entries, compresses the whole with zlib and encodes it as Base64; reading undoes the
 * three layers in reverse and checks each before the next relies on it. declared_solution_length
 * takes a shorter path: it inflates just enough to see the length word and judges nothing behind
 * it. The byte order of the length word is spelled out in shifts, so it does not depend on the
 * machine.
 */
#include "challenges/satisfiability/solution_text.hpp"

#include <zlib.h>

#include <climits>
#include <optional>
#include <string>

namespace vek::satisfiability {

namespace {

// A 6-bit value is the index of its character here; base64_value is the inverse and has to change
// with it.
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The reading side's common exit; being noreturn, it lets callers carry on after a check without a
// fallback value.
[[noreturn]] void bad_text(const std::string& reason) {
    throw TextFormError("invalid Solution text (" + reason +
                        "): expected a Base64-encoded, zlib-compressed, binary-serialized "
                        "Solution");
}

// Each 3 bytes become 4 characters, and a remainder of 1 or 2 bytes is padded: "Man" gives "TWFu",
// "Ma" gives "TWE=", "M" gives "TQ==".
std::string base64_encode(const std::string& bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // char may be signed; without the cast to uint8_t a byte such as 0xff would sign-extend
        // and overwrite the bits of its neighbours.
        const std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16 |
                                    static_cast<std::uint8_t>(bytes[i + 1]) << 8 |
                                    static_cast<std::uint8_t>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) {
            text += alphabet[(group >> shift) & 63];
        }
    }
    const std::size_t rest = bytes.size() - i;
    if (rest != 0) {
        // The remaining bytes sit at the top of the 24-bit group, so the unused bits below are
        // zero, as base64_decode demands.
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (rest == 2) {
            group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        }
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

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
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    // '=' ends up here as well, so padding needs its own handling in the callers.
    return -1;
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
        // Only the lowest `bits` bits are still pending; older ones move up and drop off the top.
        // Two characters bring 12 bits, of which 8 leave as a byte and 4 wait.
        group = group << 6 | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((group >> bits) & 0xff);
        }
    }
    return bytes;
}

// Strict decoding: padded to a multiple of four, '=' only in the last two places, and
// unused trailing bits zero, so that every byte string has exactly one text.
std::string base64_decode(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        bad_text("the Base64 text is empty or not a multiple of 4 characters long");
    }
    std::size_t padding = 0;
    if (text.back() == '=') {
        // The text has at least 4 characters here, so the index size() - 2 is valid.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Only the counted padding at the very end is read as zero bits; an '=' anywhere else
            // reaches base64_value and is refused.
            const bool padded = last && k >= 4 - padding;
            const int value = padded ? 0 : base64_value(text[i + k]);
            if (value < 0) {
                bad_text("a character outside the Base64 alphabet");
            }
            group = group << 6 | static_cast<std::uint32_t>(value);
        }
        const std::size_t produced = last ? 3 - padding : 3;
        // One '=' leaves two real bytes, so the low 8 bits must be zero; two leave one byte, so
        // the low 16 must be. "TQ==" gives the group 0x4d0000 and passes, "TR==" gives 0x4d1000
        // and fails.
        if (last && (padding == 1 ? (group & 0xff) != 0 : padding == 2 && (group & 0xffff) != 0)) {
            bad_text("non-zero bits after the last Base64 byte");
        }
        for (std::size_t k = 0; k < produced; ++k) {
            bytes += static_cast<char>((group >> (16 - 8 * k)) & 0xff);
        }
    }
    return bytes;
}

std::string compress(const std::string& bytes) {
    // compressBound is the worst case for this input size, which lets a single compress2 call
    // finish; the call then sets size to the length really used.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                                 reinterpret_cast<const Bytef*>(bytes.data()),
                                 static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
    if (status != Z_OK) {
        throw TextFormError("cannot compress the Solution: zlib status " + std::to_string(status));
    }
    out.resize(size);
    return out;
}

// Inflates one complete zlib stream; fails when the data is not one, or when the output
// grows beyond `limit` bytes (which bounds the memory a hostile text can claim).
std::string decompress(const std::string& data, std::uint64_t limit) {
    // Zeroed allocator fields make zlib use its default allocation functions.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        bad_text("zlib could not start");
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    // avail_in is an unsigned int, so the caller has to refuse longer data first, as
    // read_solution_text does.
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char chunk[1 << 14];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_OK || status == Z_STREAM_END) {
            // The chunk is appended before the limit is tested, so out can pass the limit by at
            // most one 16 KiB chunk.
            out.append(chunk, sizeof chunk - stream.avail_out);
            if (out.size() > limit) {
                status = Z_DATA_ERROR;
            }
        }
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            status = Z_DATA_ERROR; // the input ended before the stream did
        }
    }
    // Input left over is noted before the stream is released, and the release comes before the two
    // checks that may throw.
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        bad_text("the data is not a complete zlib stream of the declared size");
    }
    if (trailing) {
        bad_text("bytes after the end of the zlib stream");
    }
    return out;
}

// Needs at least 8 bytes. It starts at the highest byte, so 02 01 followed by six zeros gives 258.
std::uint64_t read_le64(const std::string& bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[i]);
    }
    return value;
}

} // namespace

std::string write_solution_text(const std::uint8_t* assignment, std::uint64_t length) {
    std::string bytes;
    bytes.reserve(8 + length);
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first: a length of 300 is written as 44, 1 and six zeros.
        bytes += static_cast<char>((length >> (8 * i)) & 0xff);
    }
    bytes.append(reinterpret_cast<const char*>(assignment), length);
    return base64_encode(compress(bytes));
}

std::string write_solution_text(const Solution& solution) {
    return write_solution_text(solution.assignment.data(), solution.assignment.size());
}

Solution read_solution_text(std::string_view text) {
    const std::string compressed = base64_decode(text);
    if (compressed.size() > UINT_MAX) {
        bad_text("the compressed data is too long");
    }
    // Deflate expands at most 1032:1, so more output than that means corrupt data; the cap
    // keeps a hostile text from claiming unbounded memory.
    const std::uint64_t limit = 8 + 1032 * static_cast<std::uint64_t>(compressed.size());
    const std::string bytes = decompress(compressed, limit);
    // Must come before read_le64, which reads 8 bytes, and before size() - 8, which would wrap
    // around.
    if (bytes.size() < 8) {
        bad_text("the serialization is shorter than its 8-byte length");
    }
    const std::uint64_t length = read_le64(bytes);
    // Equality is required both ways: 11 inflated bytes need a length word of 3. Past this check
    // the allocation below is no larger than the data already held.
    if (length != bytes.size() - 8) {
        bad_text("the length word says " + std::to_string(length) + " entries but " +
                 std::to_string(bytes.size() - 8) + " follow");
    }
    Solution solution;
    solution.assignment = DynArray<std::uint8_t>::with_capacity(length);
    for (std::uint64_t i = 0; i < length; ++i) {
        const auto value = static_cast<std::uint8_t>(bytes[8 + i]);
        if (value > 1) {
            bad_text("entry " + std::to_string(i) + " is " + std::to_string(value) +
                     ", not 0 or 1");
        }
        solution.assignment.push_back(value);
    }
    return solution;
}

// Tries the first 256 characters, which decode to at most 192 bytes, and turns to the whole text
// only when they yield fewer than 8 bytes of output. The result is what the text claims, not a
// checked count.
std::optional<std::uint64_t> declared_solution_length(std::string_view text) {
    // The zlib header and the first deflate block's start; 8 bytes of output need few
    // input bytes, and more only when the stream opens with a stored block.
    for (const std::size_t chars : {std::size_t{256}, text.size()}) {
        const std::string compressed = base64_prefix(text, chars);
        z_stream z{};
        if (inflateInit(&z) != Z_OK) {
            return std::nullopt;
        }
        // Room for the length word alone makes inflate stop there, however large the stream would
        // become.
        unsigned char out[8];
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        z.avail_in = static_cast<uInt>(compressed.size());
        z.next_out = out;
        z.avail_out = sizeof out;
        const int status = inflate(&z, Z_SYNC_FLUSH);
        // A full buffer is enough, whatever the status: the length word is then complete.
        const bool whole = z.avail_out == 0;
        inflateEnd(&z);
        if (whole) {
            std::uint64_t length = 0;
            for (int i = 7; i >= 0; --i) {
                length = length << 8 | out[i];
            }
            return length;
        }
        // These three statuses mean that the output stopped short, perhaps for lack of input;
        // others report a fault that more characters would not cure.
        if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END) {
            return std::nullopt;
        }
        // For a text of up to 256 characters the first pass already saw everything.
        if (chars >= text.size()) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace vek::satisfiability
