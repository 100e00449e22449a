// What `vek report` reads: results files (of vek batch or vek sweep), the folder of a vek
// submit (DIR/job.json and DIR/results/shard-*.jsonl), a folder of results files, or the
// folder of a vek compare (DIR/compare.jsonl and DIR/summary.json).
#pragma once

#include "host/batch/results_file.hpp"
#include "host/batch/results_record.hpp"
#include "host/cluster/cluster_job.hpp"
#include "host/compare/compare_record.hpp"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct ReportInputs {
    std::vector<std::string> paths; // as given
    // The records of results files and submit folders, one per instance.
    ReadResults results;
    // A compare folder's lines and the verdict of its summary.json (recomputed from the
    // lines when that file is missing).
    std::vector<CompareRecord> comparisons;
    std::optional<std::string> verdict;
    std::size_t compare_skipped = 0; // lines of compare.jsonl that are not comparisons
    // The job of a submit folder, for the command that produced the results.
    std::optional<ClusterJob> job;
    // The newest modification time of the files read (0 when unknown).
    std::time_t newest = 0;

    bool is_comparison() const { return !comparisons.empty(); }
};

// Takes the paths given to vek report; reads them all. Throws InputError, saying what to
// give instead, for a path that cannot be read, a folder with no results, an input
// without records, or a compare folder given together with other inputs.
ReportInputs read_report_inputs(const std::vector<std::string>& paths);

} // namespace vek::host
