/*
 * Reduces a batch of records to counts, a solved share and optional statistics, then prints them
 * as a table, CSV or JSON. One pass over the records fills the counters and gathers the reported
 * times and fuel into samples, which are sorted to find their spreads; printing only reads the
 * finished summary. Counts and names are tied by position: per_outcome[i] belongs to
 * record_outcomes[i], and entry 0 is the numerator of the solved fraction, so reordering that
 * array changes the result.
 */
#include "host/results_summary.hpp"

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vek::host {

namespace {

// Turns hyphens into underscores for CSV column names, so "a-b" becomes "a_b"; the JSON keys and
// table labels keep the hyphens.
std::string csv_name(const char* outcome) {
    std::string name = outcome;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Keeps six significant digits and drops trailing zeros: 0.5 stays 0.5, while 1234567 becomes
// 1.23457e+06.
std::string format_number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", value);
    return buffer;
}

} // namespace

// Sorting in place lets both statistics be read by index. For ten values the p90 index is 99 / 10
// - 1 = 8, the ninth smallest; for a single value it is 18 / 10 - 1 = 0. An empty sample would
// index out of range, so callers test for that first.
Spread spread_of(std::vector<double>& sample) {
    std::sort(sample.begin(), sample.end());
    const std::size_t n = sample.size();
    Spread s;
    s.median = n % 2 == 1 ? sample[n / 2] : (sample[n / 2 - 1] + sample[n / 2]) / 2;
    // Nearest rank: ceil(0.9 n), counted from 1; computed in integers to avoid rounding.
    s.p90 = sample[(9 * n + 9) / 10 - 1];
    return s;
}

ResultsSummary summarize_results(const std::vector<ResultRecord>& records) {
    ResultsSummary s;
    s.instances = records.size();
    std::vector<double> wall, fuel;
    for (const ResultRecord& r : records) {
        const auto* known = std::find_if(std::begin(record_outcomes), std::end(record_outcomes),
                                         [&](const char* o) { return r.outcome == o; });
        if (known == std::end(record_outcomes)) {
            ++s.other_outcomes;
        } else {
            // The distance from the start of the name array is the index of the matching counter.
            ++s.per_outcome[static_cast<std::size_t>(known - std::begin(record_outcomes))];
        }
        // Counted apart from the outcome, so one record can add to both an outcome and this total.
        s.unverified += r.verified ? 0 : 1;
        // A missing value is left out rather than taken as 0, so the median and p90 cover only the
        // records that report one.
        if (r.wall_seconds) {
            wall.push_back(*r.wall_seconds);
        }
        if (r.fuel_used) {
            fuel.push_back(static_cast<double>(*r.fuel_used));
        }
        if (r.memory_peak) {
            // The peak stays empty until some record reports one, which keeps "not reported"
            // distinct from a peak of 0.
            s.memory_peak = std::max(s.memory_peak.value_or(0), *r.memory_peak);
        }
    }
    // Without records the fraction keeps its default 0 instead of dividing by zero.
    if (s.instances > 0) {
        s.solved_fraction =
            static_cast<double>(s.per_outcome[0]) / static_cast<double>(s.instances);
    }
    if (!wall.empty()) {
        s.wall_seconds = spread_of(wall);
    }
    if (!fuel.empty()) {
        s.fuel_used = spread_of(fuel);
    }
    return s;
}

void print_results_summary(std::FILE* out, const ResultsSummary& s, SummaryFormat format) {
    const std::size_t outcomes = std::size(record_outcomes);
    if (format == SummaryFormat::json) {
        boost::json::object o;
        o["instances"] = s.instances;
        for (std::size_t i = 0; i < outcomes; ++i) {
            o[record_outcomes[i]] = s.per_outcome[i];
        }
        o["other"] = s.other_outcomes;
        o["unverified"] = s.unverified;
        o["solved_fraction"] = s.solved_fraction;
        // JSON omits the keys of absent statistics, whereas CSV keeps their columns.
        if (s.wall_seconds) {
            o["wall_seconds_median"] = s.wall_seconds->median;
            o["wall_seconds_p90"] = s.wall_seconds->p90;
        }
        if (s.fuel_used) {
            o["fuel_used_median"] = s.fuel_used->median;
            o["fuel_used_p90"] = s.fuel_used->p90;
        }
        if (s.memory_peak) {
            o["memory_peak_bytes"] = *s.memory_peak;
        }
        std::fprintf(out, "%s\n", boost::json::serialize(o).c_str());
        return;
    }
    if (format == SummaryFormat::csv) {
        // Absent statistics are empty fields, so that the columns stay fixed.
        std::string header = "instances", row = std::to_string(s.instances);
        for (std::size_t i = 0; i < outcomes; ++i) {
            header += "," + csv_name(record_outcomes[i]);
            row += "," + std::to_string(s.per_outcome[i]);
        }
        header += ",other,unverified,solved_fraction,wall_seconds_median,wall_seconds_p90,"
                  "fuel_used_median,fuel_used_p90,memory_peak_bytes";
        row += "," + std::to_string(s.other_outcomes) + "," + std::to_string(s.unverified) + "," +
               format_number(s.solved_fraction);
        // The order, wall time then fuel, must match the header above. An absent spread adds two
        // commas, which leaves two empty fields.
        for (const auto& spread : {s.wall_seconds, s.fuel_used}) {
            row += spread ? "," + format_number(spread->median) + "," + format_number(spread->p90)
                          : ",,";
        }
        row += "," + (s.memory_peak ? std::to_string(*s.memory_peak) : std::string());
        std::fprintf(out, "%s\n%s\n", header.c_str(), row.c_str());
        return;
    }
    std::fprintf(out, "%-16s %10zu\n", "instances", s.instances);
    for (std::size_t i = 0; i < outcomes; ++i) {
        // The share is of all instances, unknown outcomes included: 3 of 8 gives 37.5%.
        const double share = s.instances ? 100.0 * static_cast<double>(s.per_outcome[i]) /
                                               static_cast<double>(s.instances)
                                         : 0.0;
        std::fprintf(out, "  %-14s %10zu  %5.1f%%\n", record_outcomes[i], s.per_outcome[i], share);
    }
    if (s.other_outcomes > 0) {
        std::fprintf(out, "  %-14s %10zu\n", "other", s.other_outcomes);
    }
    if (s.unverified > 0) {
        std::fprintf(out, "%-16s %10zu  (reports that fail verification: a plug-in fault)\n",
                     "UNVERIFIED", s.unverified);
    }
    std::fprintf(out, "%-16s %10.1f%%\n", "solved fraction", 100.0 * s.solved_fraction);
    std::fprintf(out, "%-16s %12s %12s\n", "", "median", "p90");
    if (s.wall_seconds) {
        std::fprintf(out, "%-16s %12.4f %12.4f\n", "wall time (s)", s.wall_seconds->median,
                     s.wall_seconds->p90);
    }
    if (s.fuel_used) {
        std::fprintf(out, "%-16s %12.0f %12.0f\n", "fuel used", s.fuel_used->median,
                     s.fuel_used->p90);
    }
    if (s.memory_peak) {
        // The cast makes the argument match %lld on platforms where std::int64_t is long.
        std::fprintf(out, "%-16s %12lld B\n", "peak memory",
                     static_cast<long long>(*s.memory_peak));
    }
}

} // namespace vek::host
