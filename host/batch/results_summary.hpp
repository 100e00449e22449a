// The closing table of a batch, and `vek summarize`: per family of instances, counts per
// outcome, the solved fraction, median and 90th percentile of wall time and fuel, and
// peak memory.
#pragma once

#include "host/batch/instance_family.hpp"
#include "host/batch/results_record.hpp"
#include "host/core/outcome.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// Median and 90th percentile of a sample, both by nearest rank: the q-quantile is the
// smallest value that at least a fraction q of the sample does not exceed, the value of
// rank ceil(q n) counted from 1. Both are values of the sample, so a fuel median is a
// fuel count that some run used.
template <class T>
struct Spread {
    T median{};
    T p90{};
};

// Takes a sample (reordered); returns its spread. The sample must not be empty.
template <class T>
Spread<T> spread_of(std::vector<T>& sample) {
    std::sort(sample.begin(), sample.end());
    const std::size_t n = sample.size();
    // ceil(q n) - 1 in integers, so that no rounding moves a rank.
    return {sample[(n + 1) / 2 - 1], sample[(9 * n + 9) / 10 - 1]};
}

struct ResultsSummary {
    std::size_t instances = 0;
    PerOutcome<std::size_t> per_outcome;
    std::size_t other_outcomes = 0;   // records with an outcome this version does not know
    std::size_t unverified = 0;       // records with a report that failed verification
    std::size_t zero_flip_budget = 0; // records of solves whose search did not run (flip_budget 0)
    // Records of an instance and settings already counted (overlapping shards, a run
    // repeated), merged into the first and not counted again.
    std::size_t duplicates = 0;
    double solved_fraction = 0; // solved / instances (0 for no instances)
    std::optional<Spread<double>> wall_seconds;
    std::optional<Spread<std::int64_t>> fuel_used; // over the records that report fuel
    std::optional<std::int64_t> memory_peak;
};

// Takes the records (one per instance, of one family); returns their summary.
ResultsSummary summarize_results(const std::vector<ResultRecord>& records);

struct FamilySummary {
    InstanceFamily family;
    ResultsSummary summary;
};

// Takes the records (one per instance and settings); returns one summary per family, in
// the order of the families (by variables, density, then the settings).
std::vector<FamilySummary> summarize_by_family(const std::vector<ResultRecord>& records);

enum class SummaryFormat { table, csv, json };

// Writes the summaries for people (one table per family, each under a line naming the
// family and every setting in which the families differ) or machines (CSV: one header and one row
// per family; JSON: one array of one object per family). CSV and JSON use the same keys, the
// records' outcome names among them, and the same numbers: counts as integers, other values in
// their shortest form that reads back exactly. Absent values are empty CSV fields and absent JSON
// keys.
void print_results_summary(std::FILE* out, const std::vector<FamilySummary>& families,
                           SummaryFormat format);

} // namespace vek::host
