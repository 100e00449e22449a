// The outcome of one instance: what a solve came to once its child ended and its reports
// were verified. Each outcome has one record text (the results files' "outcome" field),
// one verdict for people and one exit status, all in one table.
#pragma once

#include "host/core/supervisor.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace vek::host {

// In the order summaries list them.
enum class Outcome {
    solved,         // the last report satisfies every clause and every report verified
    not_solved,     // the plug-in returned without a verified satisfying assignment
    fuel_exhausted, // the plug-in ended the run at the end of its fuel
    failed,         // the plug-in returned an error, or could not be loaded or started
    crashed,        // the child died of a signal or an unexpected exit status
    timed_out,      // killed at its time limit
    // An external solver's answers (host/external), which a plug-in never has:
    wrong_model,   // it claimed satisfiable, and its model is wrong or incomplete
    unsat_claimed, // it claimed unsatisfiable, which vek records but cannot verify
};

inline constexpr std::size_t outcome_count = 8;

inline constexpr std::array<Outcome, outcome_count> all_outcomes = {
    Outcome::solved,  Outcome::not_solved, Outcome::fuel_exhausted, Outcome::failed,
    Outcome::crashed, Outcome::timed_out,  Outcome::wrong_model,    Outcome::unsat_claimed};

// What an outcome is called and what it means.
struct OutcomeMeaning {
    const char* record;  // the results files' "outcome" value
    const char* verdict; // the verdict's head for people, as in "crashed: ..."
    const char* detail;  // what follows the head when the run says nothing more specific
    int exit_status;     // vek's exit status for a solve with this outcome
};

// Takes an outcome; returns its meaning (one table for all of them).
const OutcomeMeaning& meaning_of(Outcome outcome);

// Takes an outcome; returns its text in a result record.
inline const char* record_text(Outcome outcome) {
    return meaning_of(outcome).record;
}

// Takes a record's outcome text; returns the outcome, or nothing for a text this version
// does not know (a record written by another version, say).
std::optional<Outcome> outcome_from_record(std::string_view text);

// Takes how the child ended, whether the plug-in returned an error, and whether the last
// report satisfies every clause with every report verified; returns the outcome.
Outcome classify(ChildEnd end, bool returned_error, bool verified_solution);

// One value per outcome, indexed by the outcome itself.
template <class T>
struct PerOutcome {
    std::array<T, outcome_count> values{};

    T& operator[](Outcome outcome) { return values[static_cast<std::size_t>(outcome)]; }
    const T& operator[](Outcome outcome) const { return values[static_cast<std::size_t>(outcome)]; }
};

} // namespace vek::host
