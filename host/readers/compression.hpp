// Compressed instance files: the formats recognised by their first bytes, and one
// streaming decoder per format over the library that reads it.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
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

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Takes compressed input and room for output; decodes what it can. Throws
    // DecodeError with the library's reason when the data is corrupt.
    virtual DecodeStep step(const char* in, std::size_t in_size, char* out,
                            std::size_t out_size) = 0;
    // Makes the decoder ready for a further stream that follows the one that ended
    // (concatenated gzip members, xz streams, bzip2 streams).
    virtual void restart() = 0;
};

// Takes a compressed format (not none); returns its decoder.
std::unique_ptr<Decoder> make_decoder(Compression compression);

} // namespace vek::host
