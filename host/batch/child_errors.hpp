// What becomes of a batch child's standard error, which the parent captures so that many
// children never mix their lines on one terminal: its first line goes into the record,
// and all that was kept of it into a log file per instance when the user asks for logs.
#pragma once

#include "host/batch/plan.hpp"
#include "host/core/supervisor.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vek::host {

// The longest first line a record keeps; the log has all of it.
inline constexpr std::size_t max_error_line = 500;

// Takes bytes; returns them with every byte that is not part of a well-formed UTF-8
// sequence replaced by U+FFFD, so that any output can go into a JSON record.
std::string valid_utf8(std::string_view bytes);

// The first non-blank line of the child's captured standard error (without its line
// end, cut to max_error_line bytes, as valid UTF-8); absent when it wrote nothing.
std::optional<std::string> first_error_line(const RunResult& result);

// The log's file name for a task, safe whatever the instance file is called and distinct
// for every instance identity: "<index>-v<variables>-d<density>.log" for a generated
// instance; "file-<name>-<hash>.log" for a file, where <name> is its base name with
// every character but letters, digits, '.', '_' and '-' made '_' (at most 64 of them)
// and <hash> is 16 hex digits of a hash of the path as given; a file under a chosen seed
// is "file-<name>-<hash>-s<index>.log" (16 hex digits of a hash of the seed for a seed
// that is not an index's), its <name> at most 44 characters, its <hash> of path and seed.
std::string child_log_name(const BatchTask& task);

// Takes the log directory; creates it (and its parents) when missing. Throws InputError
// saying why when that fails or the path is not a directory.
void prepare_log_directory(const std::string& dir);

// Takes the log directory, the task and its result. Writes what was kept of the child's
// standard error, and a closing line counting what was not, to the task's log; removes
// an old log of the task when the child wrote nothing. Returns what went wrong, if anything.
std::optional<std::string> write_child_log(const std::string& dir, const BatchTask& task,
                                           const RunResult& result);

} // namespace vek::host
