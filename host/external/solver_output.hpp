// A solver's answer as the SAT Competition's output rules have it: comment lines
// ("c ..."), one status line ("s SATISFIABLE", "s UNSATISFIABLE" or "s UNKNOWN") and,
// for a satisfiable formula, the model in value lines ("v" and literals, the last of
// them 0), with exit status 10 for satisfiable and 20 for unsatisfiable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

enum class SolverClaim { none, satisfiable, unsatisfiable, unknown };

struct SolverAnswer {
    SolverClaim claim = SolverClaim::none; // from the status line, else the exit status
    // One byte per variable: 1 true, 0 false, 2 not given by any value line.
    std::vector<std::uint8_t> model;
    bool model_lines = false; // any value line was there
    bool model_ended = false; // the literal 0 ended the value lines
    // What is wrong with the output as the rules have it, the solver's fault (a second
    // status line that says otherwise, a status line the exit status contradicts, a value
    // that is not a literal of the formula or a variable given both ways). Empty: none.
    std::string fault;
};

// Takes the solver's standard output, its exit status (when it exited) and the formula's
// variable count; returns what it answered.
SolverAnswer read_solver_output(std::string_view output, std::optional<int> exit_status,
                                std::uint64_t num_variables);

} // namespace vek::host
