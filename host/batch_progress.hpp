// Progress of a batch on standard error: a bar redrawn in place on a terminal, a plain
// line every so often otherwise (logs of cluster jobs), nothing when asked for quiet.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace vek::host {

enum class ProgressMode { bar, lines, quiet };

// The mode for a stream: bar on a terminal, lines otherwise, quiet when asked.
ProgressMode progress_mode_for(std::FILE* stream, bool quiet);

class BatchProgress {
public:
    // Takes the mode, the stream, the number of instances of this run and the interval
    // between plain lines.
    BatchProgress(ProgressMode mode, std::FILE* out, std::size_t total,
                  std::chrono::milliseconds line_interval = std::chrono::seconds(10));

    // Counts one finished instance.
    void finished_one(bool solved);
    // Redraws the bar, or writes a plain line when the interval has passed.
    void tick();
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
};

} // namespace vek::host
