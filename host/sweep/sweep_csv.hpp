// The CSV a sweep writes beside its plot: one row per plug-in and density, in the
// columns of SweepColumn.
#pragma once

#include "host/batch/results_record.hpp"
#include "host/sweep/sweep_columns.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vek::host {

// Takes the records of one density; returns its CSV row (see SweepColumn), the plugin
// column left empty.
SweepRow sweep_row(std::uint32_t density, const std::vector<ResultRecord>& records);

// The records of one plug-in's runs, under its label.
struct PluginRecords {
    std::string label;
    std::vector<ResultRecord> records;
};

// Writes the header and, for each plug-in in turn, one row per density, to the path as an
// OutputFile (never one of `inputs`, the results files). Throws RunFailure when the file
// cannot be written, InputError when the path is refused.
void write_sweep_csv(const std::string& path, const std::vector<std::uint32_t>& densities,
                     const std::vector<PluginRecords>& runs,
                     const std::vector<std::string>& inputs = {});

} // namespace vek::host
