// Models in the SAT Competition form: an `s SATISFIABLE` line and `v` lines of literals
// ended by 0, as solvers print them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// Takes an assignment (entry i is variable i + 1); returns its `v` lines (at most 80
// characters each, the last ended by " 0"), each ended by a line feed.
std::string model_v_lines(const std::uint8_t* assignment, std::size_t length);

// True when the text is in the competition form: some line starts with "s " or "v ".
bool is_competition_output(std::string_view text);

// Takes a solver's output (or just its `v` lines), the instance's variable count and the
// source for messages; returns the assignment, variables missing from the `v` lines
// false. Throws InputError when the `s` line says there is no model, a `v` word is not a
// literal within 1..variables, or the `v` lines are not ended by 0.
std::vector<std::uint8_t> read_competition_model(std::string_view text, std::uint64_t variables,
                                                 const std::string& source);

} // namespace vek::host
