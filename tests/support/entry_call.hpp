// Calling a plug-in's entry_point as a host does, with the records a test chooses: a raw
// hyperparameters record (any capacity, absent mark, no storage), any save_solution
// function and any words in the rest of the callback table. The tests and the fuzz
// targets both call entry_point through here; the text storage comes from the tracking
// allocator that both link.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "entry/include/boundary/values.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::test {

// What one call produced: every reported assignment in order, and the returned error.
struct EntryOutcome {
    std::vector<std::vector<std::uint8_t>> reports;
    std::string error; // the error's message; empty on success
    bool failed = false;

    friend bool operator==(const EntryOutcome&, const EntryOutcome&) = default;
};

// The save_solution that keeps each report in the EntryOutcome given as context.
inline ErrorValue* keep_report(void* context, const satisfiability::Solution* solution) {
    static_cast<EntryOutcome*>(context)->reports.emplace_back(solution->assignment.begin(),
                                                              solution->assignment.end());
    return nullptr;
}

// Takes an optional text and a capacity (at least the text's length; none: the length);
// returns the record a host passes: the absent mark, or a tracking-allocator copy whose
// ownership passes to the plug-in with the call.
inline HyperparametersRecord text_record(const std::optional<std::string>& text,
                                         std::optional<std::uint64_t> capacity = {}) {
    if (!text) {
        return {hyperparameters_absent, nullptr, 0};
    }
    const std::uint64_t room = capacity.value_or(text->size());
    return {room, make_host_text(*text, room), text->size()};
}

// Calls entry_point with the record and table exactly as given (the context is the
// outcome); copies and releases the returned error value.
inline EntryOutcome call_entry(EntryPointFn entry, const satisfiability::Challenge& challenge,
                               HyperparametersRecord record, const CallbackTable& operations) {
    EntryOutcome out;
    ErrorValue* error = entry(&challenge, &out, operations.data(), &record);
    if (error != nullptr) {
        out.failed = true;
        out.error.assign(error->begin(), error->end());
        release_error(error);
    }
    return out;
}

// Same, with a table holding only the save_solution function.
inline EntryOutcome call_entry(EntryPointFn entry, const satisfiability::Challenge& challenge,
                               HyperparametersRecord record, SaveSolutionFn save = &keep_report) {
    return call_entry(entry, challenge, record, make_callback_table(save));
}

// Same, with the record for an optional text (see text_record).
inline EntryOutcome call_entry(EntryPointFn entry, const satisfiability::Challenge& challenge,
                               const std::optional<std::string>& text) {
    return call_entry(entry, challenge, text_record(text));
}

} // namespace vek::test
