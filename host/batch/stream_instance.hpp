// Instance files that are streams: standard input ("-"), a named pipe, a process
// substitution, any path that is not a regular file. Such a file yields its bytes once,
// to one reader, so the batch parent reads it itself, once per process, and holds what
// it read for every task that names it: each child solves that formula, and the parent
// verifies the child's reports against the very same copy. It is read under the solves'
// limits, as a child would read it: a stream that cannot be read, is malformed or would
// take more than their memory limit is remembered as that input error, told for each of
// its tasks; one that does not end within their time limit, as their time-out.
#pragma once

#include "host/batch/held_instance.hpp"
#include "host/batch/plan.hpp"
#include "host/readers/read_limits.hpp"

#include <memory>
#include <string>

namespace vek::host {

// True for a file task whose path is not a regular file (see parent_can_build).
bool is_stream_task(const BatchTask& task);

// What reading one stream gave: the instance under the stream's own seed, or why there
// is none (an InputError's text, naming the stream), and how long the read took.
struct StreamRead {
    std::shared_ptr<const HeldInstance> instance; // null when the read failed
    std::string error;
    bool timed_out = false; // the stream did not end within the time limit
    double seconds = 0;
};

// Takes a stream's path and the limits of reading it (read_limits_for the solves' memory
// and time limits); reads the stream on the first call for that path, waiting for its
// writer at most until their deadline and refusing an instance beyond their memory as
// soon as that shows, and returns what that read gave on every call (later limits change
// nothing). The held instances live as long as the process, in arenas that no child
// inherits unless it runs them.
const StreamRead& read_stream_once(const std::string& path, const ReadLimits& limits);

// Takes a stream task, whose stream was read (read_stream_once); returns its instance:
// the held stream itself when the task runs under the stream's own seed, else a copy
// under the task's seed. Throws InputError with the stream's error when it could not be
// read, or when there is no memory for the copy.
std::shared_ptr<const HeldInstance> stream_instance(const BatchTask& task);

} // namespace vek::host
