// Building the instance of a batch task: generated from its index, or read from its file.
// The parent builds it once, before the fork, and the children that run it share its
// pages; the parent verifies their reports against that same copy.
#pragma once

#include "host/batch/plan.hpp"

#include "challenges/satisfiability/challenge.hpp"
#include "host/readers/instance_io.hpp"

namespace vek::host {

// Takes a task and, for a file, where to put what its record keeps of the file (null:
// not wanted); returns its instance. Throws as the generator or the reader does (an
// InputError for bad parameters or a malformed file, Failure from the challenge code).
satisfiability::Challenge build_instance(const BatchTask& task, InstanceFileFacts* facts = nullptr);

// True when the parent may build the task's instance anew for each task: a generated
// one, or a file that is a regular file. A pipe or device yields its bytes once, to one
// reader: the parent reads it once, before any child starts, and holds it for all its
// tasks (see stream_instance.hpp).
bool parent_can_build(const BatchTask& task);

} // namespace vek::host
