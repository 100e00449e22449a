#include "host/core/known_flip_budget.hpp"

// The one place where the tool includes the solver: its budget function, so that what vek
// shows is what the solver uses (see known_flip_budget.hpp).
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"

#include <filesystem>

namespace vek::host {

namespace {

bool is_kelvane(const std::string& plugin_path) {
    const std::string name = std::filesystem::path(plugin_path).filename().string();
    return name == "libkelvane.so" || name == "libkelvane_plain.so";
}

} // namespace

std::optional<std::uint64_t> known_flip_budget(const std::string& plugin_path,
                                               std::uint64_t num_variables,
                                               std::uint64_t num_clauses) {
    if (!is_kelvane(plugin_path) || num_variables == 0) {
        return std::nullopt; // the solver fails before its search without variables
    }
    return kelvane::max_flips(kelvane::clause_ratio(num_clauses, num_variables), num_variables);
}

} // namespace vek::host
