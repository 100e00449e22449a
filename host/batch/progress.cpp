/*
 * Counts finished and solved instances and shows them either as a bar redrawn in place or as whole
 * lines at intervals. The caller reports each result through finished_one, calls tick to show the
 * state and close once at the end. The signal handler only raises a flag, which tick reads, so
 * that measuring and writing happen outside the handler. In bar mode the process-wide SIGWINCH
 * handler belongs to the object from its constructor to its destructor.
 */
#include "host/batch/progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek::host {

namespace {

// Set by SIGWINCH; the next redraw measures the terminal again.
volatile sig_atomic_t terminal_resized = 0;

void note_resize(int) {
    terminal_resized = 1;
}

// Rounds to whole seconds and adds hours only when needed: 75.4 gives "1:15" and 3725 gives
// "1:02:05". Hours are not split into days.
std::string duration_text(double seconds) {
    const long s = std::lround(seconds);
    char buffer[32];
    if (s >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", s / 60, s % 60);
    }
    return buffer;
}

} // namespace

ProgressMode progress_mode_for(std::FILE* stream, bool quiet) {
    if (quiet) {
        return ProgressMode::quiet;
    }
    return isatty(fileno(stream)) ? ProgressMode::bar : ProgressMode::lines;
}

int terminal_width(int fd) {
    winsize size{};
    // The call can succeed and still report zero columns, which counts as unknown and falls
    // through to the environment.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        char* end = nullptr;
        const long n = std::strtol(columns, &end, 10);
        // The whole text must be a number, so "120x" and an empty value are refused. The upper
        // bound also turns away what strtol returns on overflow and keeps the cast to int in
        // range.
        if (end != columns && *end == '\0' && n > 0 && n < 100000) {
            return static_cast<int>(n);
        }
    }
    return 80;
}

// Lengths are counted in bytes, which equal columns for the ASCII text of status_text. With width
// 80 and a status of 40 bytes, room is 79 and spare 39, so the bar gets its full 30 cells; 5 of 20
// done fills 5 * 30 / 20 = 7 of them.
std::string bar_line(const std::string& status, std::size_t done, std::size_t total, int width) {
    constexpr std::size_t widest_bar = 30;
    constexpr std::size_t narrowest_bar = 5; // narrower says nothing: leave it out
    const std::size_t room = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
    if (status.size() >= room) {
        return status.substr(0, room);
    }
    const std::size_t spare = room - status.size();
    constexpr std::size_t brackets = 3; // "[" and "] " around the bar
    if (spare < brackets + narrowest_bar) {
        return status;
    }
    const std::size_t bar_width = std::min(widest_bar, spare - brackets);
    // Capping done at total keeps filled within bar_width, so the subtraction below cannot wrap. A
    // total of zero shows a full bar and avoids dividing by zero.
    const std::size_t filled = total ? std::min(done, total) * bar_width / total : bar_width;
    return "[" + std::string(filled, '#') + std::string(bar_width - filled, '.') + "] " + status;
}

// last_line_ starts at start_, so the first plain line waits a full interval. This relies on
// start_ being declared before last_line_.
BatchProgress::BatchProgress(ProgressMode mode, std::FILE* out, std::size_t total,
                             std::chrono::milliseconds line_interval)
    : mode_(mode), out_(out), total_(total), line_interval_(line_interval),
      start_(std::chrono::steady_clock::now()), last_line_(start_) {
    if (mode_ != ProgressMode::bar) {
        return;
    }
    width_ = terminal_width(fileno(out_));
    struct sigaction action {};
    action.sa_handler = note_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the poll loop takes an interrupted wait as a tick
    // Records whether the old handler was really saved, since the destructor may only put back
    // what was.
    watching_resize_ = sigaction(SIGWINCH, &action, &previous_resize_) == 0;
}

BatchProgress::~BatchProgress() {
    if (watching_resize_) {
        sigaction(SIGWINCH, &previous_resize_, nullptr);
    }
}

void BatchProgress::finished_one(bool solved) {
    ++done_;
    solved_ += solved ? 1 : 0;
}

// The rate is the average since construction: 30 of 120 done after 60 s is 0.5/s, and the other 90
// need 180 s, shown as "3:00 left". Until something finishes there is no rate and the time left is
// "?". done_ must not exceed total_, as their difference is unsigned.
std::string BatchProgress::status_text() const {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0;
    char buffer[160];
    std::snprintf(
        buffer, sizeof buffer, "%zu/%zu done, %zu solved, %.1f/s, %s left", done_, total_, solved_,
        rate, rate > 0 ? duration_text(static_cast<double>(total_ - done_) / rate).c_str() : "?");
    return buffer;
}

void BatchProgress::tick() {
    if (mode_ == ProgressMode::quiet) {
        return;
    }
    if (mode_ == ProgressMode::lines) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_line_ >= line_interval_) {
            last_line_ = now;
            std::fprintf(out_, "vek batch: %s\n", status_text().c_str());
            std::fflush(out_);
        }
        return;
    }
    if (terminal_resized != 0) {
        // Cleared before measuring, so that a resize arriving in between raises the flag again for
        // the next tick.
        terminal_resized = 0;
        width_ = terminal_width(fileno(out_));
    }
    // \r returns to the line start; \033[K clears what a longer earlier update left.
    std::fprintf(out_, "\r%s\033[K", bar_line(status_text(), done_, total_, width_).c_str());
    std::fflush(out_);
    drawn_ = true;
}

// drawn_ stays set, so close still ends the line after an interruption.
void BatchProgress::interrupt() {
    if (mode_ == ProgressMode::bar && drawn_) {
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
    }
}

void BatchProgress::close() {
    if (mode_ == ProgressMode::bar) {
        // Draws the final counts before the newline leaves the bar behind; the plain mode below
        // likewise writes its last line without waiting for the interval.
        tick();
        if (drawn_) {
            std::fputc('\n', out_);
        }
    } else if (mode_ == ProgressMode::lines && done_ > 0) {
        std::fprintf(out_, "vek batch: %s\n", status_text().c_str());
    }
}

} // namespace vek::host
