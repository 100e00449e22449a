// The results file of a batch: JSON Lines, one record per instance, appended and handed
// to the kernel as each instance finishes, so that a killed batch loses only the
// instances in flight, and a rerun carries on where it stopped.
#pragma once

#include "host/batch/json_lines_file.hpp"
#include "host/batch/results_record.hpp"
#include "host/batch/run_digest.hpp"

#include <boost/json/object.hpp>

#include <istream>
#include <string>
#include <vector>

namespace vek::host {

class ResultsFile {
public:
    // Takes a path; opens it as a JsonLinesFile of result records (locked, its torn last
    // line dropped: that instance runs again) and loads the records already there, one
    // per instance and settings. A file is only ever appended to otherwise. Throws InputError, with
    // the file untouched, when it cannot be opened, is not a regular file, another process
    // holds it, or any of it is neither a record nor a torn last record.
    explicit ResultsFile(const std::string& path);
    ResultsFile(const ResultsFile&) = delete;
    ResultsFile& operator=(const ResultsFile&) = delete;
    ~ResultsFile();

    const std::vector<ResultRecord>& existing() const { return existing_; }

    // Takes one record; writes it as one line with one system call and returns the line
    // (without its newline). Throws RunFailure naming the file when the write fails
    // (disk full, for example).
    std::string append(const boost::json::object& record);

    // Hands the written lines to the disk (the end of a batch; per record it costs too
    // much, and a process that dies after write() loses nothing anyway). Throws
    // RunFailure when the disk does not take them (see sync_to_disk).
    void sync();

private:
    std::vector<ResultRecord> existing_;
    JsonLinesFile file_;
};

// Takes a stream of JSON Lines (a results file, or several concatenated); returns the
// records, one per instance and settings (run_key; the first seen wins). `skipped` counts
// lines that are not records, `duplicates` records of an instance and settings already
// seen (shards that overlap, a run repeated).
struct ReadResults {
    std::vector<ResultRecord> records;
    std::size_t skipped = 0;
    std::size_t duplicates = 0;
    DigestSet seen; // the runs of `records` (see run_key)
};
void read_results(std::istream& in, ReadResults& into);

} // namespace vek::host
