#include "host/readers/input_stream.hpp"

#include "host/errors/errors.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vek::host {

namespace {

// Large enough that the system call and decoder set-up costs vanish next to the work.
constexpr std::size_t raw_block = 1 << 20;

} // namespace

InputStream::InputStream(const std::string& path, double limit_seconds)
    : name_(path == "-" ? "standard input" : path), raw_(new char[raw_block]),
      limit_seconds_(limit_seconds),
      deadline_(std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(std::min(limit_seconds, 1e9)))) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        // With a limit, open does not wait for a pipe's writer: wait_readable does.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (limit_seconds > 0 ? O_NONBLOCK : 0));
        if (fd_ < 0) {
            throw InputError(path + ": cannot open the file: " + std::strerror(errno) +
                             " (check the path and permissions)");
        }
        owns_fd_ = true;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    // The format is known from the first bytes; a pipe may deliver them in pieces.
    while (raw_end_ < 6 && !raw_eof_) {
        const std::size_t n = read_raw(raw_.get() + raw_end_, raw_block - raw_end_);
        raw_end_ += n;
        raw_eof_ = n == 0;
    }
    compression_ = compression_of(std::string_view(raw_.get(), raw_end_));
    if (compression_ != Compression::none) {
        try {
            decoder_ = make_decoder(compression_);
        } catch (const DecodeError& e) {
            throw InputError(name_ + ": " + e.what());
        }
    }
}

InputStream::~InputStream() {
    if (owns_fd_) {
        ::close(fd_);
    }
}

void InputStream::wait_readable() {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            char limit[64];
            std::snprintf(limit, sizeof limit, "%g", limit_seconds_);
            throw ReadTimedOut(name_ + ": did not come to its end within the time limit of " +
                               std::string(limit) +
                               " s (is a process writing it? raise --timeout to wait longer)");
        }
        // A pipe that no process has opened for writing yet is not readable (not at its
        // end either): this waits for the writer.
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready > 0) {
            return;
        }
        if (ready < 0 && errno != EINTR) {
            throw InputError(name_ + ": cannot wait for the file: " + std::strerror(errno));
        }
    }
}

std::size_t InputStream::read_raw(char* out, std::size_t n) {
    for (;;) {
        if (limit_seconds_ > 0) {
            wait_readable();
        }
        const ssize_t got = ::read(fd_, out, n);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno == EAGAIN && limit_seconds_ > 0) {
            continue; // a non-blocking pipe that poll called readable, emptied meanwhile
        }
        if (errno != EINTR) {
            throw InputError(name_ + ": cannot read the file at byte " + std::to_string(offset_) +
                             ": " + std::strerror(errno));
        }
    }
}

void InputStream::refill() {
    raw_begin_ = 0;
    raw_end_ = read_raw(raw_.get(), raw_block);
    raw_eof_ = raw_end_ == 0;
}

std::size_t InputStream::read(char* out, std::size_t n) {
    if (n == 0) {
        return 0;
    }
    if (compression_ == Compression::none) {
        if (raw_begin_ < raw_end_) {
            const std::size_t k = std::min(n, raw_end_ - raw_begin_);
            std::memcpy(out, raw_.get() + raw_begin_, k);
            raw_begin_ += k;
            offset_ += k;
            return k;
        }
        if (raw_eof_) {
            return 0;
        }
        // Straight into the caller's buffer: plain text is not copied on the way.
        const std::size_t k = read_raw(out, n);
        raw_eof_ = k == 0;
        offset_ += k;
        return k;
    }
    const char* format = compression_name(compression_);
    for (;;) {
        if (raw_begin_ == raw_end_ && !raw_eof_) {
            refill();
        }
        if (stream_ended_) {
            if (raw_begin_ == raw_end_) {
                return 0;
            }
            // Another stream follows (as `cat a.gz b.gz` makes): it continues the text.
            decoder_->restart();
            stream_ended_ = false;
        }
        DecodeStep step;
        try {
            step = decoder_->step(raw_.get() + raw_begin_, raw_end_ - raw_begin_, out, n);
        } catch (const DecodeError& e) {
            throw InputError(name_ + ": the " + std::string(format) +
                             " stream is corrupt at byte " + std::to_string(offset_) + ": " +
                             e.what() + " (the file is damaged; fetch or compress it again)");
        }
        raw_begin_ += step.consumed;
        offset_ += step.consumed;
        stream_ended_ = step.stream_end;
        if (step.produced > 0) {
            return step.produced;
        }
        if (raw_eof_ && raw_begin_ == raw_end_ && !stream_ended_) {
            throw InputError(name_ + ": the " + std::string(format) +
                             " stream is cut short at byte " + std::to_string(offset_) +
                             " (a truncated file; fetch or compress it again)");
        }
        if (step.consumed == 0 && raw_begin_ < raw_end_ && !stream_ended_) {
            throw InputError(name_ + ": the " + std::string(format) +
                             " stream does not decode at byte " + std::to_string(offset_));
        }
    }
}

} // namespace vek::host
