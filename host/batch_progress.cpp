/*
 * Counts finished instances and writes how far a batch has come, with a rate and an estimate of
 * the time left. The caller reports each result with finished_one, which only counts, calls tick
 * to let output happen, and calls close at the end. Rate and estimate are averages since
 * construction, so the object belongs at the start of the work.
 */
#include "host/batch_progress.hpp"

#include <unistd.h>

#include <cmath>

namespace vek::host {

namespace {

std::string duration_text(double seconds) {
    const long s = std::lround(seconds);
    char buffer[32];
    if (s >= 3600) {
        // s / 60 % 60 is the minutes within the hour: 3725 seconds give 1:02:05, while 125 take
        // the other branch and give 2:05.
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

BatchProgress::BatchProgress(ProgressMode mode, std::FILE* out, std::size_t total,
                             std::chrono::milliseconds line_interval)
    : mode_(mode), out_(out), total_(total), line_interval_(line_interval),
      start_(std::chrono::steady_clock::now()), last_line_(start_) {}

void BatchProgress::finished_one(bool solved) {
    ++done_;
    solved_ += solved ? 1 : 0;
}

std::string BatchProgress::status_text() const {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0;
    char buffer[160];
    // With 50 of 200 done after 10 seconds the rate is 5.0/s and the 150 left take 0:30. done_
    // must not pass total_, or the unsigned difference wraps.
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
    constexpr std::size_t width = 30;
    // 50 of 200 fill 50 * 30 / 200 = 7 cells; an empty batch shows a full bar instead of dividing
    // by zero.
    const std::size_t filled = total_ ? done_ * width / total_ : width;
    const std::string bar = std::string(filled, '#') + std::string(width - filled, '.');
    // \r returns to the line start; \033[K clears what a longer earlier update left.
    std::fprintf(out_, "\r[%s] %s\033[K", bar.c_str(), status_text().c_str());
    std::fflush(out_);
    drawn_ = true;
}

void BatchProgress::close() {
    if (mode_ == ProgressMode::bar) {
        tick();
        if (drawn_) {
            std::fputc('\n', out_);
        }
    } else if (mode_ == ProgressMode::lines && done_ > 0) {
        // Written whatever the interval, so a short run still leaves its totals in the log.
        std::fprintf(out_, "vek batch: %s\n", status_text().c_str());
    }
}

} // namespace vek::host
