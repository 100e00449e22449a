// One line of a comparison (DIR/compare.jsonl): the same instance run by plug-in A and
// plug-in B, both result records, and whether the two behaved alike.
#pragma once

#include "host/batch/results_record.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct CompareRecord {
    ResultRecord a;
    ResultRecord b;
    // The same number of reports, each byte-identical to the other side's.
    bool same_reports = false;
    // Both runs have a runtime signature and it is the same.
    bool same_signature = false;
    // B's fuel used over A's, when both are known and A's is positive.
    std::optional<double> fuel_ratio;

    // Behaviour is the same when the reports are.
    bool same_behaviour() const { return same_reports; }
    // What names the instance across runs (A's record identity; B's is the same).
    const std::string& identity() const { return a.identity; }

    // {"a": {...}, "b": {...}, "same_reports": ..., "same_signature": ..., "fuel_ratio": ...}
    // with fuel_ratio left out when absent.
    boost::json::object to_json() const;

    // Takes one line; returns its record, or nothing when the line is not a comparison
    // record (not a JSON object, either side missing or not a result record, a flag
    // missing, or the two sides naming different instances).
    static std::optional<CompareRecord> from_json(const std::string& line);
};

using Reports = std::vector<std::vector<std::uint8_t>>;

// Takes both sides' records and the assignments each reported; returns the comparison.
CompareRecord make_compare_record(const ResultRecord& a, const Reports& reports_a,
                                  const ResultRecord& b, const Reports& reports_b);

} // namespace vek::host
