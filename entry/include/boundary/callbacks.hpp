// The host's callback operation table, which entry_point receives as an array of words,
// and the one operation the plug-in calls from it: save_solution.
#pragma once

#include "entry/include/boundary/names.hpp"
#include "entry/include/boundary/records.hpp"
#include "entry/include/boundary/values.hpp"

#include <array>
#include <cstdint>

namespace vek {

// save_solution: called with the host's context and the address of a Solution; returns 0
// for success or an error value now owned by the caller.
using SaveSolutionFn = ErrorValue* (*)(void* context, const satisfiability::Solution* solution);

// The operation table a host passes to entry_point: words up to and including the
// save_solution slot. The plug-in reads no other word.
using CallbackTable = std::array<std::uint64_t, names::save_solution_slot + 1>;

// Returns a table whose save_solution slot holds the function and every other word 0.
inline CallbackTable make_callback_table(SaveSolutionFn save_solution) {
    CallbackTable table{};
    table[names::save_solution_slot] = reinterpret_cast<std::uint64_t>(save_solution);
    return table;
}

// Takes the table entry_point received; returns its save_solution operation.
inline SaveSolutionFn save_solution_in(const std::uint64_t* operations) {
    return reinterpret_cast<SaveSolutionFn>(operations[names::save_solution_slot]);
}

// The host's callback with its context, as the solver uses it.
struct SaveSolution {
    void* context;
    SaveSolutionFn function;

    // Hands the solution to the host and releases whatever error value comes back.
    void report(const satisfiability::Solution& solution) const {
        release_error(function(context, &solution));
    }
};

} // namespace vek
