// What a reviewer reads from a comparison of plug-in B against plug-in A: behaviour
// (identical reports), solved counts with the McNemar test, and the fuel and wall-time
// ratios B/A on the instances both solved, with a one-line verdict.
#pragma once

#include "host/batch/run_statistics.hpp"
#include "host/compare/compare_record.hpp"
#include "host/compare/compare_statistics.hpp"

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vek::host {

// Per-instance ratios B/A: geometric mean with its 95% bootstrap interval, and the
// nearest-rank median and 90th percentile.
struct RatioSummary {
    std::size_t instances = 0;
    double geometric_mean = 0;
    Interval interval;
    double median = 0;
    double p90 = 0;
};

// How many differing instances the summary names.
inline constexpr std::size_t listed_differences = 5;

struct CompareSummary {
    // As the records name them: the plug-in's path, or "solver NAME" (empty when they do not).
    std::string plugin_a, plugin_b;
    std::size_t instances = 0;
    std::size_t same_behaviour = 0;
    std::size_t same_signature = 0;
    std::vector<std::string> first_differing; // identities, in record order, at most 5
    // The vek solve commands that run each of them again under A and under B (see
    // rerun_command), beside first_differing.
    std::vector<std::pair<std::string, std::string>> first_differing_rerun;
    std::size_t solved_a = 0, solved_b = 0;
    std::size_t only_a = 0, only_b = 0; // discordant pairs
    double mcnemar_p = 1;
    std::size_t unverified = 0; // instances where either side's reports fail verification
    // Over the instances both solved with positive fuel (a plug-in without the
    // accounting charges none); absent when there is none.
    std::optional<RatioSummary> fuel;
    // Over the instances both solved; wall time is noisy, unlike fuel.
    std::optional<RatioSummary> wall;
    // Each side's runs as vek summarize counts them: success interval, quartiles to solve,
    // PAR-2 in fuel and in CPU seconds (absent where not defined; see run_statistics.hpp).
    RunStatistics runs_a, runs_b;
    // Over the instances both solved with CPU time recorded (user plus system, the whole
    // process tree as the kernel accounts it): what a side without fuel (an external
    // solver) is compared by.
    std::optional<RatioSummary> cpu;
};

// Takes the comparison records (one per instance, in task order); returns the summary.
CompareSummary summarize_comparison(const std::vector<CompareRecord>& records);

// The one-line verdict, e.g. "B: same behaviour on 200/200, solved 120 = 120, fuel ×0.83
// [0.81, 0.85]".
std::string compare_verdict(const CompareSummary& summary);

// The summary as JSON (DIR/summary.json), with the verdict.
boost::json::object compare_summary_json(const CompareSummary& summary);

// Writes compare_summary_json to the path (DIR/summary.json). Throws RunFailure when it
// cannot.
void write_compare_summary(const std::string& path, const CompareSummary& summary);

// Prints the summary for people, the verdict last.
void print_compare_summary(std::FILE* out, const CompareSummary& summary);

} // namespace vek::host
