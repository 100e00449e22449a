// The flip budget of a solve, for a plug-in whose budget vek knows: the number of search
// steps the solver takes at most on an instance of a given size. It falls as instances
// grow, and is 0 beyond a size: such a solve sets up, takes no step and ends unsolved,
// which says nothing about how hard the instance is.
//
// vek knows the budget of kelvane alone, and knows a plug-in is kelvane by its file's
// name (libkelvane.so, or libkelvane_plain.so, its twin without the accounting pass):
// the plug-in does not report its budget. vek computes it with the solver's own budget
// function (algorithms/src/satisfiability/kelvane/flip_budget.hpp, compiled without the
// accounting pass into the tool), so the two cannot drift apart; a library of another
// name, or a changed solver under kelvane's name, is not recognised as such.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// Takes the plug-in's path and the instance's size; returns its flip budget, or nothing
// when vek does not know the plug-in's budget or the instance has no variables.
std::optional<std::uint64_t> known_flip_budget(const std::string& plugin_path,
                                               std::uint64_t num_variables,
                                               std::uint64_t num_clauses);

// What a budget of 0 means, for people: "flip budget 0: " and this.
inline constexpr const char* zero_flip_budget_note = "the search does not run at this size";

} // namespace vek::host
