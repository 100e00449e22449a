/*
 * Reads a file that is not a regular one a single time and lets the tasks that name its path share
 * what that read gave. read_stream_once keeps each outcome in a map by path, and stream_instance
 * turns that entry into the held instance, a copy under the task's seed, or an InputError. The
 * first read of a path fixes its result and its limits, so it has to come before stream_instance.
 */
#include "host/batch/stream_instance.hpp"

#include "challenges/satisfiability/seeds.hpp"
#include "host/batch/task_instance.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/input_stream.hpp"
#include "host/readers/instance_io.hpp"
#include "runtime/failure.hpp"

#include <cassert>
#include <chrono>
#include <map>
#include <new>

namespace vek::host {

bool is_stream_task(const BatchTask& task) {
    return !task.generated() && !parent_can_build(task);
}

const StreamRead& read_stream_once(const std::string& path, const ReadLimits& limits) {
    // Never destroyed: the children of later batches in this process (a sweep's
    // points, say) run the same held instances, and nothing is read twice.
    static auto* const reads = new std::map<std::string, StreamRead>();
    const auto found = reads->find(path);
    if (found != reads->end()) {
        return found->second;
    }
    StreamRead read;
    BatchTask task;
    task.file = path;
    const auto start = std::chrono::steady_clock::now();
    try {
        read.instance = std::make_shared<const HeldInstance>(
            task_identity(task), [&] { return read_instance_file(path, {}, nullptr, limits); });
    } catch (const ReadTimedOut& e) {
        // Of the four handlers only this one sets timed_out; it stands before the one for
        // InputError so that a time-out is not recorded as plain bad input.
        read.error = e.what();
        read.timed_out = true;
    } catch (const InputError& e) {
        read.error = e.what();
    } catch (const Failure& f) {
        // The challenge code's own failure (an instance too large for its arrays, say).
        read.error = path + ": " + f.what;
    } catch (const std::exception& e) {
        read.error = path + ": " + e.what();
    }
    read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed read is stored too, so a later call does not touch the spent stream. Map nodes stay
    // in place when others are inserted, which keeps the references already returned valid.
    return reads->emplace(path, std::move(read)).first->second;
}

std::shared_ptr<const HeldInstance> stream_instance(const BatchTask& task) {
    assert(is_stream_task(task));
    const StreamRead& read = read_stream_once(task.file, {}); // read before, under its limits
    if (!read.instance) {
        throw InputError(read.error);
    }
    if (!task.file_seed) {
        return read.instance;
    }
    try {
        return std::make_shared<const HeldInstance>(task, *read.instance);
    } catch (const std::bad_alloc&) {
        throw InputError(task.file + ": no memory for a copy of the instance under seed " +
                         satisfiability::seed_hex(*task.file_seed) +
                         " (a stream is read once; each chosen seed runs a copy of it)");
    }
}

} // namespace vek::host
