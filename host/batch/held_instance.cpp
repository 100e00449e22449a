#include "host/batch/held_instance.hpp"

#include "host/batch/results_record.hpp"
#include "host/batch/task_instance.hpp"

#include <new>

namespace vek::host {

HeldInstance::HeldInstance(const BatchTask& task) : identity_(task_identity(task)) {
    const auto start = std::chrono::steady_clock::now();
    {
        const BuildInto into(arena_);
        new (&challenge_)
            satisfiability::Challenge(build_instance(task, task.generated() ? nullptr : &facts_));
    }
    build_time_ = std::chrono::steady_clock::now() - start;
}

} // namespace vek::host
