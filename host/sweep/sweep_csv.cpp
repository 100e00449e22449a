/*
 * Reduces the records of a sweep to CSV text. For each plug-in in turn the records are grouped by
 * density, each requested density becomes one row of statistics, and the plug-in's label is filled
 * in before the row is written. Rows therefore follow the order of the runs and then that of the
 * densities, and the output is committed once, after the last row.
 */
#include "host/sweep/sweep_csv.hpp"

#include "host/batch/number_text.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/wilson_interval.hpp"
#include "host/core/output_file.hpp"
#include "host/errors/errors.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

namespace vek::host {

SweepRow sweep_row(std::uint32_t density, const std::vector<ResultRecord>& records) {
    const ResultsSummary s = summarize_results(records);
    const std::size_t solved = s.per_outcome[Outcome::solved];
    const std::size_t exhausted = s.per_outcome[Outcome::fuel_exhausted];
    std::size_t ended_within_budget = 0; // runs whose fuel count is a measurement
    std::optional<std::int64_t> budget;
    for (const ResultRecord& r : records) {
        // A run with no fuel count is not counted here, though it is still an instance. With 10
        // instances, 5 counted runs give 10 > 10, so the median is marked censored; 6 give 12 > 10
        // and it is not.
        ended_within_budget += r.fuel_used && r.known_outcome() != Outcome::fuel_exhausted ? 1 : 0;
        if (r.fuel_budget) {
            // Runs resumed under different budgets share one cell, which takes the largest; it
            // stays empty when no record has a budget.
            budget = std::max(budget.value_or(0), *r.fuel_budget);
        }
    }
    const Interval interval = wilson_interval_95(solved, s.instances);
    SweepRow row;
    // Cells are placed by column, so the order of the calls is free, and a column never set stays
    // empty text.
    auto set = [&](SweepColumn column, std::string text) { row[index_of(column)] = text; };
    set(SweepColumn::density, std::to_string(density));
    set(SweepColumn::ratio, shortest_text(density / 1000.0));
    set(SweepColumn::instances, std::to_string(s.instances));
    set(SweepColumn::solved, std::to_string(solved));
    set(SweepColumn::solved_fraction, shortest_text(s.solved_fraction));
    set(SweepColumn::solved_low, shortest_text(interval.low));
    set(SweepColumn::solved_high, shortest_text(interval.high));
    if (s.fuel_used) {
        set(SweepColumn::fuel_median, std::to_string(s.fuel_used->median));
        set(SweepColumn::fuel_p90, std::to_string(s.fuel_used->p90));
    }
    if (s.wall_seconds) {
        set(SweepColumn::wall_seconds_median, shortest_text(s.wall_seconds->median));
    }
    set(SweepColumn::fuel_exhausted, std::to_string(exhausted));
    if (budget) {
        set(SweepColumn::fuel_budget, std::to_string(*budget));
    }
    // A median is a measurement only where more than half the runs ended within the
    // budget; elsewhere it is the budget itself or leans on runs stopped short.
    set(SweepColumn::median_censored, 2 * ended_within_budget > s.instances ? "0" : "1");
    return row;
}

void write_sweep_csv(const std::string& path, const std::vector<std::uint32_t>& densities,
                     const std::vector<PluginRecords>& runs,
                     const std::vector<std::string>& inputs) {
    // Not standard output: the plot reads the data back from its file.
    OutputFile file(path, {"the sweep data", false, true, inputs});
    std::ostream& csv = file.open();
    for (std::size_t i = 0; i < sweep_column_names.size(); ++i) {
        csv << (i > 0 ? "," : "") << sweep_column_names[i];
    }
    csv << '\n';
    for (const PluginRecords& run : runs) {
        std::map<std::uint32_t, std::vector<ResultRecord>> by_density;
        for (const ResultRecord& r : run.records) {
            // Records without a density land under 0 and are written only if 0 is among the
            // requested densities.
            by_density[r.density.value_or(0)].push_back(r);
        }
        for (std::uint32_t d : densities) {
            // Indexing the map creates an empty group for a density without records, so it still
            // gets a row, with its median marked censored.
            SweepRow row = sweep_row(d, by_density[d]);
            row[index_of(SweepColumn::plugin)] = run.label;
            for (std::size_t i = 0; i < row.size(); ++i) {
                csv << (i > 0 ? "," : "") << row[i];
            }
            csv << '\n';
        }
    }
    try {
        file.commit();
    } catch (const RunFailure& e) {
        // Only a failed commit gets this advice; errors from opening the file pass through
        // unchanged.
        throw RunFailure(std::string(e.what()) + "; rerun the same command to carry on");
    }
}

} // namespace vek::host
