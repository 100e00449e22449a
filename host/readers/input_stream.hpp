// The bytes of an instance file: a path or "-" (standard input), so regular files, named
// pipes and /dev/stdin alike, read in large blocks and decompressed on the fly when the
// first bytes announce gzip, xz, bzip2 or zstd. Nothing is written to a temporary file.
// With a deadline, every wait for bytes (and opening a named pipe, which waits for a
// writer) ends at the deadline.
#pragma once

#include "host/readers/compression.hpp"
#include "host/readers/read_limits.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vek::host {

class InputStream {
public:
    // Takes a path, or "-" for standard input, and the limits of the reading (only the
    // deadline matters here). Throws InputError when it cannot be opened. With a
    // deadline, a named pipe that no process has opened for writing is waited for until
    // the deadline, not in open(), and every read waits at most until the deadline; then
    // throws ReadTimedOut (also here, before the first bytes arrive).
    explicit InputStream(const std::string& path, const ReadLimits& limits = {});
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Fills up to n bytes of the (decompressed) content; returns how many, 0 only at the
    // end. Throws InputError naming the file and the byte offset in it where a compressed
    // stream is corrupt or cut short, or where reading failed; ReadTimedOut once the
    // deadline has passed (checked between decoded blocks too).
    std::size_t read(char* out, std::size_t n);

    // The name for messages: the path, or "standard input" for "-".
    const std::string& name() const { return name_; }
    Compression compression() const { return compression_; }
    // How many bytes of the file (compressed ones, for a compressed file) were used so far.
    std::uint64_t bytes_read() const { return offset_; }

private:
    std::size_t read_raw(char* out, std::size_t n);
    // Throws ReadTimedOut when the deadline has passed.
    void check_deadline() const;
    // Waits until the descriptor is readable or the deadline passes (then throws).
    void wait_readable();
    void refill();
    // After a complete stream: passes the zero bytes that pad it (as gzip -t accepts).
    void skip_zero_padding();

    std::string name_;
    ReadLimits limits_;
    int fd_ = -1;
    bool owns_fd_ = false;
    Compression compression_ = Compression::none;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<char[]> raw_; // compressed bytes (or the first plain bytes) not yet used
    std::size_t raw_begin_ = 0, raw_end_ = 0;
    bool raw_eof_ = false;
    bool stream_ended_ = false;
    std::uint64_t offset_ = 0; // bytes of the file handed to the decoder so far
};

} // namespace vek::host
