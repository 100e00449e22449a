/*
 * Loads a batch's records, keeping the first of those that share a run_key, and hands appends and
 * syncs on to the JSON Lines file. The constructor tells that file which lines are no records,
 * while read_results only counts them.
 */
#include "host/batch/results_file.hpp"

#include "host/errors/errors.hpp"

namespace vek::host {

namespace {

const JsonLinesRole results_role = {"the results file", "vek batch", "result records",
                                    "vek results file", "choose another --out"};

} // namespace

// The callback fills existing_ while file_ is still being constructed, so existing_ must stay
// declared before file_.
ResultsFile::ResultsFile(const std::string& path)
    : file_(path, results_role, [this](const std::string& line) {
          std::optional<ResultRecord> record = ResultRecord::from_json(line);
          if (record) {
              existing_.push_back(std::move(*record));
          }
          return record.has_value();
      }) {
    // One per instance and settings, as read_results keeps them.
    std::vector<ResultRecord> distinct;
    distinct.reserve(existing_.size());
    DigestSet seen;
    for (ResultRecord& r : existing_) {
        if (seen.insert(identity_digest(run_key(r)))) {
            distinct.push_back(std::move(r));
        }
    }
    existing_ = std::move(distinct);
}

ResultsFile::~ResultsFile() = default;

std::string ResultsFile::append(const boost::json::object& record) {
    return file_.append(record);
}

void ResultsFile::sync() {
    file_.sync();
}

// Adds to what the caller's struct already holds, so calls over several streams share one set of
// seen runs: keys A, B, A give two records and one duplicate. Blank lines count as nothing.
void read_results(std::istream& in, ReadResults& into) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        std::optional<ResultRecord> record = ResultRecord::from_json(line);
        if (!record) {
            ++into.skipped;
        } else if (!into.seen.insert(identity_digest(run_key(*record)))) {
            ++into.duplicates;
        } else {
            into.records.push_back(std::move(*record));
        }
    }
}

} // namespace vek::host
