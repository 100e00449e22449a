#include "host/batch/results_file.hpp"

#include "host/errors/errors.hpp"

#include <unordered_set>

namespace vek::host {

namespace {

const JsonLinesRole results_role = {"the results file", "vek batch", "result records",
                                    "vek results file", "choose another --out"};

} // namespace

ResultsFile::ResultsFile(const std::string& path)
    : file_(path, results_role, [this](const std::string& line) {
          std::optional<ResultRecord> record = ResultRecord::from_json(line);
          if (record) {
              existing_.push_back(std::move(*record));
          }
          return record.has_value();
      }) {
    // One per instance and settings, as read_results keeps them.
    ReadResults read;
    read.records.reserve(existing_.size());
    std::unordered_set<std::string> seen;
    for (ResultRecord& r : existing_) {
        if (seen.insert(run_key(r)).second) {
            read.records.push_back(std::move(r));
        }
    }
    existing_ = std::move(read.records);
}

ResultsFile::~ResultsFile() = default;

std::string ResultsFile::append(const boost::json::object& record) {
    return file_.append(record);
}

void ResultsFile::sync() {
    file_.sync();
}

void read_results(std::istream& in, ReadResults& into) {
    std::unordered_set<std::string> seen;
    for (const ResultRecord& r : into.records) {
        seen.insert(run_key(r));
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::optional<ResultRecord> record = ResultRecord::from_json(line);
        if (!record) {
            ++into.skipped;
        } else if (!seen.insert(run_key(*record)).second) {
            ++into.duplicates;
        } else {
            into.records.push_back(std::move(*record));
        }
    }
}

} // namespace vek::host
