// An instance that the batch parent built before the fork, in an arena of its own
// (host/core/instance_arena.hpp). The children that run it share its pages through the
// fork, each inheriting this instance alone; the parent verifies their reports against
// this same copy. Destroying it unmaps the arena: no clause is released one by one and
// no page of it is touched, so the pages a running child still shares are never copied.
#pragma once

#include "host/batch/plan.hpp"
#include "host/core/instance_arena.hpp"
#include "host/readers/instance_io.hpp"

#include "challenges/satisfiability/challenge.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace vek::host {

class HeldInstance {
public:
    // Takes a task; builds its instance (build_instance) into a new arena. Throws as
    // build_instance does, the arena then freed with whatever the build had taken.
    explicit HeldInstance(const BatchTask& task);
    // Takes the identity of the tasks that run it and what builds it; builds it into a
    // new arena. Throws what the build throws, the arena then freed.
    HeldInstance(std::string identity, const std::function<satisfiability::Challenge()>& build);
    // Takes a file task and the instance held for its file (a stream, which cannot be
    // read twice); copies that instance into a new arena under the task's chosen seed.
    // Its build time is the source's (reading the file, as a regular file's task would)
    // and the copy's.
    HeldInstance(const BatchTask& task, const HeldInstance& source);
    HeldInstance(const HeldInstance&) = delete;
    HeldInstance& operator=(const HeldInstance&) = delete;
    // The instance's storage goes with the arena; its destructor never runs.
    ~HeldInstance() {}

    // The identity (task_identity) of the tasks that run it: a comparison runs each twice.
    const std::string& identity() const { return identity_; }
    const satisfiability::Challenge& challenge() const { return challenge_; }
    const InstanceArena& arena() const { return arena_; }
    // What the record keeps of a file instance (empty for a generated one).
    const InstanceFileFacts& file_facts() const { return facts_; }
    // How long the build took, which counts in each run's time.
    std::chrono::steady_clock::duration build_time() const { return build_time_; }

private:
    std::string identity_;
    std::chrono::steady_clock::duration build_time_{};
    InstanceFileFacts facts_;
    InstanceArena arena_;
    // In a union, so that it is never destroyed: every byte it owns is in arena_.
    union {
        satisfiability::Challenge challenge_;
    };
};

} // namespace vek::host
