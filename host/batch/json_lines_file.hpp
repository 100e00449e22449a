// A JSON Lines file that runs append to, one object a line: the results file of a batch
// and the comparison file of vek compare. Locked while a run writes it, so that two runs
// never interleave their lines; each line appended with one system call (retried when
// the kernel takes part of it), so that a killed run loses only the line it was writing.
// What a kill leaves at the end, the start of an object cut short, is dropped when the
// file is opened again; a whole object without its final newline (written by hand, say)
// is kept, and the next line starts on a line of its own. Anything else that is not one
// of its lines is refused, the file untouched.
#pragma once

#include <boost/json/object.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vek::host {

// How messages name the file and what to do instead, e.g. {"the results file", "vek
// batch", "result records", "vek results file", "choose another --out"}.
struct JsonLinesRole {
    std::string what;    // put before the path
    std::string writer;  // the command that writes such files
    std::string records; // what its lines are
    std::string kind;    // what such a file is
    std::string instead; // what to do when this file cannot be used
};

class JsonLinesFile {
public:
    // Takes a path, how to name it and which lines belong (a function of one line,
    // without its newline). Opens it for appending (creating it), takes an exclusive
    // lock, reads every line and drops a torn last line. Throws InputError, with the file
    // untouched, when it cannot be opened or read, is not a regular file, another process
    // holds it, or a line (blank lines aside) does not belong or is not a torn last one.
    JsonLinesFile(const std::string& path, const JsonLinesRole& role,
                  const std::function<bool(const std::string&)>& belongs);
    JsonLinesFile(const JsonLinesFile&) = delete;
    JsonLinesFile& operator=(const JsonLinesFile&) = delete;
    ~JsonLinesFile();

    // The lines that were there, in order, without their newlines, blank ones left out.
    const std::vector<std::string>& lines() const { return lines_; }

    // Takes one object; writes it as one line and returns the line (without its newline).
    // Throws RunFailure naming the file when the write fails (disk full, for example).
    std::string append(const boost::json::object& object);

    // Hands the written lines to the disk (at the end of a run; per line it costs too
    // much, and a process that dies after write() loses nothing anyway). Throws
    // RunFailure when the disk does not take them.
    void sync();

private:
    // The file for messages: its role's name and its path.
    std::string named() const;

    std::string path_;
    JsonLinesRole role_;
    int fd_ = -1;
    bool newline_first_ = false; // the last line lacks its newline
    std::vector<std::string> lines_;
};

// True when `tail` is the start of a JSON object cut short: what a run killed in the
// middle of its write leaves.
bool is_torn_object(std::string_view tail);

// Takes an open descriptor and how to name it (its path, say); hands what was written to
// it to the disk. Throws RunFailure naming it when that fails (an I/O error, a descriptor
// that cannot be synced), since lines the user counts on may then be lost.
void sync_to_disk(int fd, const std::string& path);

} // namespace vek::host
