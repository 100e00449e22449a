// `vek summarize --per-run`: one row per record instead of one per family. CSV and JSON
// Lines hold every field of the result record (the field table's keys, in its order,
// each record as to_json writes it), so that pandas or a spreadsheet reads them as they
// are; the table for people holds what tells the runs apart, what they cost and the
// command that runs each again (see rerun_command).
#pragma once

#include "host/batch/results_record.hpp"
#include "host/batch/results_summary.hpp"

#include <cstdio>

namespace vek::host {

class PerRunWriter {
public:
    // Takes where to write and how; writes the CSV header or the table's head at once,
    // so that no records still give a well-formed output.
    PerRunWriter(std::FILE* out, SummaryFormat format);

    // Takes one record; writes its row (CSV: a field's absent and null values are both
    // empty; JSON Lines: the record's own line).
    void add(const ResultRecord& record);

private:
    std::FILE* out_;
    SummaryFormat format_;
};

} // namespace vek::host
