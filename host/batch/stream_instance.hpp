// Instance files that are streams: standard input ("-"), a named pipe, a process
// substitution, any path that is not a regular file. Such a file yields its bytes once,
// to one reader, so the batch parent reads it itself, once per process, and holds what
// it read for every task that names it: each child solves that formula, and the parent
// verifies the child's reports against the very same copy. A stream that cannot be read
// or is malformed is remembered as that input error, told for each of its tasks.
#pragma once

#include "host/batch/held_instance.hpp"
#include "host/batch/plan.hpp"

#include <memory>
#include <string>

namespace vek::host {

// True for a file task whose path is not a regular file (see parent_can_build).
bool is_stream_task(const BatchTask& task);

// What reading one stream gave: the instance under the stream's own seed, or why there
// is none (an InputError's text, naming the stream).
struct StreamRead {
    std::shared_ptr<const HeldInstance> instance; // null when the read failed
    std::string error;
};

// Takes a stream's path; reads it on the first call for that path (blocking until the
// writer closes it) and returns what that read gave on every call. The held instances
// live as long as the process, in arenas that no child inherits unless it runs them.
const StreamRead& read_stream_once(const std::string& path);

// Takes a stream task; returns its instance: the held stream itself when the task runs
// under the stream's own seed, else a copy under the task's seed. Throws InputError with
// the stream's error when it could not be read.
std::shared_ptr<const HeldInstance> stream_instance(const BatchTask& task);

} // namespace vek::host
