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

InputStream::InputStream(const std::string& path, const ReadLimits& limits)
    : name_(path == "-" ? "standard input" : path), limits_(limits), raw_(new char[raw_block]) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        // With a deadline a named pipe is opened without waiting for its writer (the wait
        // is then wait_readable's); reads block again as usual, after poll.
        const int nonblocking = limits_.deadline ? O_NONBLOCK : 0;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | nonblocking);
        if (fd_ < 0) {
            throw InputError(path + ": cannot open the file: " + std::strerror(errno) +
                             " (check the path and permissions)");
        }
        owns_fd_ = true;
        if (nonblocking != 0) {
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        }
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

void InputStream::check_deadline() const {
    if (limits_.deadline && std::chrono::steady_clock::now() >= *limits_.deadline) {
        char limit[64];
        std::snprintf(limit, sizeof limit, "%g", limits_.timeout_seconds);
        throw ReadTimedOut(name_ + ": the instance was not read within the time limit of " + limit +
                           " s (" + std::to_string(offset_) +
                           " bytes had arrived; is a process writing it, and does it end? raise "
                           "--timeout to wait longer)");
    }
}

void InputStream::wait_readable() {
    for (;;) {
        check_deadline();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            *limits_.deadline - std::chrono::steady_clock::now());
        // A pipe that no process has opened for writing yet is not readable (not at its
        // end either): this waits for the writer.
        pollfd p{fd_, POLLIN, 0};
        const int ready =
            ::poll(&p, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000)));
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
        if (limits_.deadline) {
            wait_readable();
        }
        const ssize_t got = ::read(fd_, out, n);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno == EAGAIN && limits_.deadline) {
            continue; // a non-blocking descriptor (standard input may be) emptied since poll
        }
        if (errno != EINTR) {
            throw InputError(name_ + ": cannot read the file at byte " + std::to_string(offset_) +
                             ": " + std::strerror(errno));
        }
    }
}

void InputStream::refill() {
    // Overwrites the whole buffer, so it may be called only when raw_begin_ has reached raw_end_.
    raw_begin_ = 0;
    raw_end_ = read_raw(raw_.get(), raw_block);
    raw_eof_ = raw_end_ == 0;
}

std::size_t InputStream::read(char* out, std::size_t n) {
    if (n == 0) {
        return 0;
    }
    // Also between decoded blocks: a small compressed file may decode for minutes.
    check_deadline();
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
            if (decoder_->skips_zero_padding()) {
                skip_zero_padding();
            }
            if (raw_begin_ == raw_end_) {
                return 0;
            }
            // Another stream follows (as `cat a.gz b.gz` makes): it continues the text.
            decoder_->restart();
            stream_ended_ = false;
        }
        DecodeStep step;
        try {
            step = decoder_->step(raw_.get() + raw_begin_, raw_end_ - raw_begin_, out, n, raw_eof_);
        } catch (const DecodeError& e) {
            const std::string at = std::to_string(offset_ + e.consumed);
            if (e.over_limit) {
                throw InputError(name_ + ": the " + std::string(format) + " stream at byte " + at +
                                 " is refused: " + e.what());
            }
            throw InputError(name_ + ": the " + std::string(format) +
                             " stream is corrupt at byte " + at + ": " + e.what() +
                             " (the file is damaged; fetch or compress it again)");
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

void InputStream::skip_zero_padding() {
    for (;;) {
        while (raw_begin_ < raw_end_ && raw_[raw_begin_] == '\0') {
            ++raw_begin_;
            ++offset_;
        }
        if (raw_begin_ < raw_end_ || raw_eof_) {
            return;
        }
        refill();
    }
}

} // namespace vek::host
