/*
 * Builds an instance into the object's own arena, from a task, from a given builder or as a copy
 * of another held instance. Each way times the build and constructs challenge_ by placement new,
 * since a union member is not constructed by itself.
 */
#include "host/batch/held_instance.hpp"

#include "host/batch/results_record.hpp"
#include "host/batch/task_instance.hpp"

#include <cassert>
#include <new>
#include <utility>

namespace vek::host {

// The builder runs in the body of the constructor delegated to, when facts_ already exists and can
// be filled.
HeldInstance::HeldInstance(const BatchTask& task)
    : HeldInstance(task_identity(task),
                   [&] { return build_instance(task, task.generated() ? nullptr : &facts_); }) {}

HeldInstance::HeldInstance(std::string identity,
                           const std::function<satisfiability::Challenge()>& build)
    : identity_(std::move(identity)) {
    const auto start = std::chrono::steady_clock::now();
    {
        const BuildInto into(arena_);
        new (&challenge_) satisfiability::Challenge(build());
    }
    build_time_ = std::chrono::steady_clock::now() - start;
}

HeldInstance::HeldInstance(const BatchTask& task, const HeldInstance& source)
    : identity_(task_identity(task)), facts_(source.facts_) {
    assert(!task.generated() && task.file_seed);
    const auto start = std::chrono::steady_clock::now();
    {
        const BuildInto into(arena_);
        const satisfiability::Challenge& from = source.challenge();
        new (&challenge_) satisfiability::Challenge();
        challenge_.num_variables = from.num_variables;
        challenge_.seed = *task.file_seed;
        challenge_.clauses = DynArray<satisfiability::Clause>::with_capacity(from.clauses.size());
        // Copied literal by literal while the arena scope is open, so that the copy has storage of
        // its own.
        for (const satisfiability::Clause& clause : from.clauses) {
            satisfiability::Clause copy = satisfiability::Clause::with_capacity(clause.size());
            for (const satisfiability::Literal literal : clause) {
                copy.push_back(literal);
            }
            challenge_.clauses.push_back(std::move(copy));
        }
    }
    // A source built in 3 s and copied in 1 s counts as 4 s.
    build_time_ = source.build_time() + (std::chrono::steady_clock::now() - start);
}

} // namespace vek::host
