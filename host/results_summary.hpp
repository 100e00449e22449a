// The closing table of a batch, and `vek summarize`: counts per outcome, the solved
// fraction, median and 90th percentile of wall time and fuel, and peak memory.
#pragma once

#include "host/results_record.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// Median and 90th percentile of a sample. The median is the middle value (the mean of
// the two middle values for an even count); the 90th percentile is the nearest-rank
// value, the smallest that at least 90% of the sample does not exceed.
struct Spread {
    double median = 0;
    double p90 = 0;
};

struct ResultsSummary {
    std::size_t instances = 0;
    std::array<std::size_t, std::size(record_outcomes)> per_outcome{};
    std::size_t other_outcomes = 0; // records with an outcome this version does not know
    std::size_t unverified = 0;     // records with a report that failed verification
    double solved_fraction = 0;     // solved / instances (0 for no instances)
    std::optional<Spread> wall_seconds;
    std::optional<Spread> fuel_used; // over the records that report fuel
    std::optional<std::int64_t> memory_peak;
};

// Takes the records (one per instance); returns their summary.
ResultsSummary summarize_results(const std::vector<ResultRecord>& records);

// Takes a sample (reordered); returns its spread. The sample must not be empty.
Spread spread_of(std::vector<double>& sample);

enum class SummaryFormat { table, csv, json };

// Writes the summary for people (table) or machines (one CSV header and row, or one
// JSON object), each ended by a newline.
void print_results_summary(std::FILE* out, const ResultsSummary& summary, SummaryFormat format);

} // namespace vek::host
