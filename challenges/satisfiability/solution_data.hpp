// SolutionData: what a host records about one solve besides the assignment, with its JSON
// text form
//   {"solved": true, "fuel_consumed": F, "runtime_signature": S,
//    "total_memory_usage": T, "max_memory_usage": M}
// Every key is required and no other key is allowed.
#pragma once

#include "challenges/satisfiability/text_form_error.hpp"

#include <boost/json/value.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::satisfiability {

struct SolutionData {
    bool solved = false;             // the last assignment satisfies every clause
    std::uint64_t fuel_consumed = 0; // budget minus the fuel left at the end
    std::uint64_t runtime_signature = 0;
    std::uint64_t total_memory_usage = 0; // bytes allocated over the whole run
    std::uint64_t max_memory_usage = 0;   // peak bytes live at once

    friend bool operator==(const SolutionData&, const SolutionData&) = default;
};

// Takes a parsed JSON value; returns the record. Throws TextFormError naming
// "struct SolutionData" for a non-object, "field identifier" for an unknown key, and the
// field for a missing or mistyped value.
SolutionData solution_data_from_json(const boost::json::value& value);

// Parses a JSON text and returns solution_data_from_json of it.
SolutionData read_solution_data_json(std::string_view text);

// The JSON text form, which reads back to the same record.
std::string solution_data_to_json(const SolutionData& data);

} // namespace vek::satisfiability
