// What vek replay checks of a solve run again: the outcome, the fuel used, the runtime
// signature, the number of reports and their digest, and the instance file's content,
// each as the record holds it against what the new run gave.
#pragma once

#include "host/batch/results_record.hpp"

#include <string>
#include <vector>

namespace vek::host {

struct FieldDifference {
    std::string field; // the record's key
    std::string recorded;
    std::string now;
};

struct ReplayVerdict {
    std::vector<FieldDifference> differences; // empty: reproduced
    // The record or the new run timed out: only the outcome was compared (what else a
    // run holds depends on when the time ran out).
    bool outcome_only = false;
    // The compared fields that the record does not hold (an older vek wrote it).
    std::vector<std::string> not_recorded;

    bool reproduced() const { return differences.empty(); }
};

// Takes the record and the record of the run again; returns how they compare. A field
// that the record lacks is not compared (and is named in not_recorded); one that the
// record has and the new run lacks is a difference ("absent").
ReplayVerdict check_replayed(const ResultRecord& recorded, const ResultRecord& now);

} // namespace vek::host
