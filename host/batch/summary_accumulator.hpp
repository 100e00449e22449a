// Summaries built one record at a time: a record's contribution is folded in as it is
// read and the record itself is dropped, so that merging millions of records holds only
// the numbers that the percentiles need (a wall time and a fuel count per record).
#pragma once

#include "host/batch/instance_family.hpp"
#include "host/batch/results_record.hpp"
#include "host/batch/results_summary.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vek::host {

// The summary of one family so far.
class SummaryAccumulator {
public:
    void add(const ResultRecord& record);
    // Takes another accumulator; adds its records to this one.
    void absorb(SummaryAccumulator&& other);
    // Returns the summary of every record added (the samples are reordered).
    ResultsSummary finish();
    // For a merge: a digest of the family's settings (settings_key), all zero until set.
    std::array<std::uint64_t, 2> settings_digest{};
    // The records merged into others of the same instance and settings.
    std::size_t& duplicates() { return counts_.duplicates; }

private:
    ResultsSummary counts_;
    std::vector<double> wall_;
    std::vector<std::int64_t> fuel_;
};

// The summaries of every family so far.
class FamilySummaries {
public:
    void add(const ResultRecord& record);
    // Takes a record of an instance and settings already added; counts it in its family.
    void add_duplicate(const ResultRecord& record);
    // Returns one summary per family, in the order of the families. Records written before
    // records named some setting (the plug-in, hyperparameters, limits) join the one family
    // that agrees with them on every setting they name (a batch resumed by a newer vek;
    // see answers_for); with no such family, or more than one, they stay apart.
    std::vector<FamilySummary> finish();

    // The accumulator of a record's family: one of the recent ones (records of a few
    // families come interleaved), or found (made) in the map.
    SummaryAccumulator& of(const ResultRecord& record);

private:
    using Families = std::map<InstanceFamily, SummaryAccumulator>;

    Families by_family_;
    std::vector<Families::iterator> recent_; // most recent first
};

} // namespace vek::host
