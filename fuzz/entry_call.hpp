// Calling the plug-in's entry_point, linked into the fuzz target, as a host does.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "entry/include/boundary/names.hpp"
#include "entry/include/boundary/values.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vek::fuzz {

struct Outcome {
    std::vector<std::vector<std::uint8_t>> reports;
    std::string error; // empty: success
    bool failed = false;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

inline ErrorValue* keep_report(void* context, const satisfiability::Solution* solution) {
    static_cast<Outcome*>(context)->reports.emplace_back(solution->assignment.begin(),
                                                         solution->assignment.end());
    return nullptr;
}

// Takes the instance and a hyperparameters record whose storage the plug-in now owns.
inline Outcome call(const satisfiability::Challenge& challenge, HyperparametersRecord record) {
    Outcome out;
    const CallbackTable operations = make_callback_table(&keep_report);
    ErrorValue* error = entry_point(&challenge, &out, operations.data(), &record);
    if (error != nullptr) {
        out.failed = true;
        out.error.assign(error->begin(), error->end());
        release_error(error);
    }
    return out;
}

} // namespace vek::fuzz
