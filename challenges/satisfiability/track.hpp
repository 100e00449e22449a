// Track: the generator parameters of one class of instances, with its text form
//   "num_variables=<N>,clauses_per_1000_variables=<R>"
// Both keys are required, each exactly once, in any order; values are decimal numbers.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "challenges/satisfiability/text_form_error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::satisfiability {

struct Track {
    std::uint64_t num_variables = 0;
    std::uint32_t clauses_per_1000_variables = 0;

    friend bool operator==(const Track&, const Track&) = default;
};

// Takes the text form; returns the Track. Throws TextFormError: for a text not made of
// comma-separated key=value pairs the message says it expected "a string of the form
// 'key=value,key=value'"; unknown, repeated or missing keys and values that are not
// decimal numbers in range are named as such.
Track read_track(std::string_view text);

// The text form, which reads back to the same Track.
std::string track_to_string(const Track& track);

// The generator parameters that the Track stands for.
InstanceParameters track_parameters(const Track& track) noexcept;

} // namespace vek::satisfiability
