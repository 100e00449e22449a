// Where a command writes a file, checked before any work is done and written so that
// nothing is destroyed: a regular file is written beside its path and renamed over it once
// whole (a failed write leaves the old file as it was); a character device or named pipe
// is written in place, where the command allows it, and never renamed over; "-" is
// standard output, where the command allows it; and a path that is one of the command's
// own inputs (the same file, by device and inode) is refused, so that a report cannot
// replace the results it reads.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

struct OutputRules {
    // What the file is, for messages: "the page", "--solution-out".
    std::string what;
    // "-" is standard output (otherwise it is refused, not taken as a file name).
    bool standard_output = false;
    // A character device or a named pipe is written in place (otherwise refused).
    bool special_files = false;
    // The command's input files and folders (each file beneath a folder counts).
    std::vector<std::string> inputs;
};

// Takes a path and the rules; throws InputError when the path is a folder, a block device,
// a socket, a device or pipe the rules do not allow, "-" where standard output is not
// allowed, or one of the inputs. A path that does not exist yet passes. (For files that
// are appended to rather than replaced, such as a results file, this is the whole check.)
void check_output_path(const std::string& path, const OutputRules& rules);

class OutputFile {
public:
    // Takes the path and the rules; checks the path (see check). Nothing is opened yet.
    OutputFile(std::string path, OutputRules rules);
    // Removes a temporary file that was never committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the path again (it may have changed since) and opens the stream to write:
    // standard output, the device or pipe itself, or a new temporary file beside a
    // regular path. Throws InputError as check does, RunFailure when it cannot be opened.
    std::ostream& open();
    // Flushes and ends the writing; a temporary file is renamed over the path. Throws
    // RunFailure when any of it failed (a full disk, a full device).
    void commit();

    const std::string& path() const { return path_; }
    bool is_standard_output() const;

private:
    std::string path_;
    OutputRules rules_;
    std::string target_;    // where a regular file lands: the path, its links followed
    std::string temporary_; // the file beside it while it is written; empty: none
    std::unique_ptr<std::ostream> stream_;
};

// Takes the path, the rules and the whole text; writes it as OutputFile does.
void write_output_file(const std::string& path, const OutputRules& rules, std::string_view text);

} // namespace vek::host
