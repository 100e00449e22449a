// Compressed instance files: the formats recognised by their first bytes, and one
// streaming decoder per format over the library that reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vek::host {

enum class Compression { none, gzip, xz, bzip2, zstd };

// Takes the first bytes of a file (as many as it has, up to 6 are looked at); returns
// the compressed format they announce, or none for anything else.
Compression compression_of(std::string_view first_bytes);

// "gzip", "xz", "bzip2", "zstd" (or "plain").
const char* compression_name(Compression compression);

// What a decoder reports about one step, and the library's words when the data is bad.
struct DecodeStep {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool stream_end = false; // one complete stream (gzip member, xz stream, zstd frame) ended
};

// The most memory a decoder may take for its window and tables. Every preset of the
// command-line compressors decodes within it (xz -9 takes 65 MiB, zstd without --long at
// most 128 MiB); a header that asks for more is refused before anything is allocated, so
// that a small file cannot make the reader take gigabytes. (gzip's window is 32 KiB and
// bzip2's blocks at most 900 kB whatever a file says: their decoders need no limit.)
inline constexpr std::uint64_t decoder_memory_limit = std::uint64_t{1} << 28;

// Why a step failed: the data is damaged (or not of the format), or decoding it needs
// more memory than decoder_memory_limit. `consumed` is how many of the step's input bytes
// the library had taken when it stopped, so that the message can point near the fault.
class DecodeError : public std::runtime_error {
public:
    explicit DecodeError(const std::string& what, std::size_t consumed = 0, bool over_limit = false)
        : std::runtime_error(what), consumed(consumed), over_limit(over_limit) {}
    std::size_t consumed;
    bool over_limit;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Takes compressed input, room for output, and whether the input ends with these
    // bytes; decodes what it can. Throws DecodeError with the library's reason when the
    // data is corrupt or needs more memory than decoder_memory_limit.
    virtual DecodeStep step(const char* in, std::size_t in_size, char* out, std::size_t out_size,
                            bool input_ends) = 0;
    // Makes the decoder ready for a further stream that follows the one that ended
    // (concatenated gzip members, bzip2 streams, zstd frames).
    virtual void restart() = 0;
    // True when zero bytes after a complete stream are padding to be skipped, as the
    // format's own tool accepts them (gzip, bzip2); the xz decoder takes its stream
    // padding itself, and zstd has none.
    virtual bool skips_zero_padding() const { return false; }
};

// Takes a compressed format (not none); returns its decoder.
std::unique_ptr<Decoder> make_decoder(Compression compression);

} // namespace vek::host
