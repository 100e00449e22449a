// The bytes of an instance file: a path or "-" (standard input), so regular files, named
// pipes and /dev/stdin alike, read in large blocks and decompressed on the fly when the
// first bytes announce gzip, xz, bzip2 or zstd. Nothing is written to a temporary file.
#pragma once

#include "host/errors/errors.hpp"
#include "host/readers/compression.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vek::host {

// A read that did not come to the end of its file within its time limit (a pipe whose
// writer is slow, or that no process ever writes).
class ReadTimedOut : public InputError {
public:
    using InputError::InputError;
};

class InputStream {
public:
    // Takes a path, or "-" for standard input, and a limit in seconds on the whole read
    // (0: none). Throws InputError when it cannot be opened. With a limit, a named pipe
    // that no process has opened for writing is waited for within the limit, not in
    // open(), and every read waits at most until the limit, then throws ReadTimedOut.
    explicit InputStream(const std::string& path, double limit_seconds = 0);
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Fills up to n bytes of the (decompressed) content; returns how many, 0 only at the
    // end. Throws InputError naming the file and the byte offset in it where a compressed
    // stream is corrupt or cut short, or where reading failed.
    std::size_t read(char* out, std::size_t n);

    // The name for messages: the path, or "standard input" for "-".
    const std::string& name() const { return name_; }
    Compression compression() const { return compression_; }
    // How many bytes of the file (compressed ones, for a compressed file) were used so far.
    std::uint64_t bytes_read() const { return offset_; }

private:
    std::size_t read_raw(char* out, std::size_t n);
    // Waits until the descriptor is readable or the limit passes (then throws).
    void wait_readable();
    void refill();

    std::string name_;
    int fd_ = -1;
    bool owns_fd_ = false;
    Compression compression_ = Compression::none;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<char[]> raw_; // compressed bytes (or the first plain bytes) not yet used
    std::size_t raw_begin_ = 0, raw_end_ = 0;
    bool raw_eof_ = false;
    bool stream_ended_ = false;
    std::uint64_t offset_ = 0; // bytes of the file handed to the decoder so far
    double limit_seconds_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

} // namespace vek::host
