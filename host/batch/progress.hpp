// Progress of a batch on standard error: a bar redrawn in place on a terminal, a plain
// line every so often otherwise (logs of cluster jobs), nothing when asked for quiet.
// The bar is sized to the terminal and never reaches its last column, so that it never
// wraps into a new line per redraw; a resized terminal is measured again.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace vek::host {

enum class ProgressMode { bar, lines, quiet };

// The mode for a stream: bar on a terminal, lines otherwise, quiet when asked.
ProgressMode progress_mode_for(std::FILE* stream, bool quiet);

// The columns of the terminal on `fd`: its window size, else a positive COLUMNS from the
// environment, else 80.
int terminal_width(int fd);

// Takes the status text, the instances done and in all, and the terminal's width. Returns
// one bar update, "[###...] status" with the bar shortened or left out so that it fits,
// never more than width - 1 columns (the status is cut when even it alone does not fit).
std::string bar_line(const std::string& status, std::size_t done, std::size_t total, int width);

class BatchProgress {
public:
    // Takes the mode, the stream, the number of instances of this run and the interval
    // between plain lines.
    BatchProgress(ProgressMode mode, std::FILE* out, std::size_t total,
                  std::chrono::milliseconds line_interval = std::chrono::seconds(10));
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;
    // Puts back the SIGWINCH handling that was there before.
    ~BatchProgress();

    // Counts one finished instance.
    void finished_one(bool solved);
    // Redraws the bar, or writes a plain line when the interval has passed.
    void tick();
    // Clears the bar's line, so that a message can be written from its start; the next
    // tick draws the bar again.
    void interrupt();
    // Ends the display: the last bar state is kept on its own line.
    void close();

    // The text of one update: done/total, solved so far, rate, time left.
    std::string status_text() const;

private:
    ProgressMode mode_;
    std::FILE* out_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::size_t solved_ = 0;
    std::chrono::milliseconds line_interval_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_line_;
    bool drawn_ = false;
    int width_ = 80;
    bool watching_resize_ = false;
    struct sigaction previous_resize_ {};
};

} // namespace vek::host
