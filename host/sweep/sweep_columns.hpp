// The columns of a sweep's CSV, named in one place: `vek sweep` writes them in this
// order and the plot reads them by these names. New columns go at the end, so that
// spreadsheets built on the older columns keep working.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace vek::host {

enum class SweepColumn : std::size_t {
    density,             // clauses per 1000 variables
    instances,           // runs at this density
    solved,              // runs that reported a verified satisfying assignment
    solved_fraction,     // solved / instances
    fuel_median,         // nearest-rank median fuel used, the budget for exhausted runs
    fuel_p90,            // nearest-rank 90th percentile of the same
    wall_seconds_median, // nearest-rank median wall time
    fuel_exhausted,      // runs that ran out of fuel: their fuel is censored at the budget
    ratio,               // clauses per variable, density / 1000
    solved_low,          // 95% Wilson interval of the solved fraction
    solved_high,
    fuel_budget,     // the budget the runs started with (empty: the plug-in's default)
    median_censored, // 1 when at most half the runs ended within the budget, else 0
    plugin,          // the plug-in's name: the rows of each plug-in are one series
    count            // not a column
};

inline constexpr std::array<const char*, static_cast<std::size_t>(SweepColumn::count)>
    sweep_column_names = {
        "density",     "instances",           "solved",          "solved_fraction", "fuel_median",
        "fuel_p90",    "wall_seconds_median", "fuel_exhausted",  "ratio",           "solved_low",
        "solved_high", "fuel_budget",         "median_censored", "plugin"};

// One row of the CSV, each field already written as text, indexed by column.
using SweepRow = std::array<std::string, sweep_column_names.size()>;

inline std::size_t index_of(SweepColumn column) {
    return static_cast<std::size_t>(column);
}

// Takes a column; returns its number in gnuplot's `using` (from 1).
inline std::size_t gnuplot_column(SweepColumn column) {
    return index_of(column) + 1;
}

} // namespace vek::host
