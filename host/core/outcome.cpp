/*
 * Ties each outcome of a run to its recorded name, its wording for people and its exit status
 * through one constant table. A child's end is first classified into an outcome, which then
 * selects its row; a name read back from a record is turned into the outcome again.
 */
#include "host/core/outcome.hpp"

#include "host/errors/exit_status.hpp"

namespace vek::host {

namespace {

// In the order of the enum.
constexpr std::array<OutcomeMeaning, outcome_count> meanings = {{
    {"solved", "solved", "the last report satisfies every clause", exit_solved},
    {"not-solved", "not solved", "no reported assignment satisfies every clause", exit_not_solved},
    {"fuel-exhausted", "fuel ran out", "the plug-in ended the run (status 87); raise --fuel",
     exit_fuel_exhausted},
    {"failed", "failed", "the plug-in returned an error, so no report counts as a solution",
     exit_run_failed},
    {"crashed", "crashed", "the child process ended abnormally", exit_run_failed},
    {"timed-out", "timed out", "no result within the time limit", exit_run_failed},
    {"wrong-model", "WRONG", "the solver's model does not satisfy the formula (its fault)",
     exit_not_solved},
    {"unsat-claimed", "unsatisfiable (claimed)",
     "the solver says the formula has no solution, which is recorded but not verified",
     exit_not_solved},
}};

} // namespace

// The enumerator's value is the row index, so a new or moved enumerator needs its row at the same
// position.
const OutcomeMeaning& meaning_of(Outcome outcome) {
    return meanings[static_cast<std::size_t>(outcome)];
}

// The match is exact; text that no outcome records gives nothing, which the caller must handle.
std::optional<Outcome> outcome_from_record(std::string_view text) {
    for (const Outcome outcome : all_outcomes) {
        if (text == record_text(outcome)) {
            return outcome;
        }
    }
    return std::nullopt;
}

// The two flags matter only for a completed child: a crash stays a crash even with
// verified_solution true.
Outcome classify(ChildEnd end, bool returned_error, bool verified_solution) {
    switch (end) {
    case ChildEnd::completed:
        // A plug-in that returned an error has failed, whatever it reported before:
        // nothing of that run is taken as a solution.
        if (returned_error) {
            return Outcome::failed;
        }
        return verified_solution ? Outcome::solved : Outcome::not_solved;
    case ChildEnd::fuel_exhausted:
        return Outcome::fuel_exhausted;
    case ChildEnd::crashed:
        return Outcome::crashed;
    case ChildEnd::timed_out:
        return Outcome::timed_out;
    case ChildEnd::failed_to_start:
        return Outcome::failed;
    }
    // Reached only by a value that no case names.
    return Outcome::failed;
}

} // namespace vek::host
