// Merging results files (the shard files of a cluster batch, or any results files) into
// one summary while reading them line by line: each record is folded into its family's
// summary and dropped, and only a 128-bit digest of each instance identity is kept to
// count every instance once. A million records take tens of megabytes, not gigabytes.
#pragma once

#include "host/batch/results_record.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/run_digest.hpp"
#include "host/batch/summary_accumulator.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::host {

// Takes a folder: a vek submit --dir (its results/ subfolder is read) or a folder of
// results files. Returns its *.jsonl files, sorted, perhaps none. Throws InputError when
// the folder cannot be listed.
std::vector<std::filesystem::path> results_files_in(const std::filesystem::path& folder);

// Reads result lines for a summary in one pass over each line, keeping only the keys
// that a summary uses (the instance identity, the family, outcome, verified, wall time,
// fuel used and peak memory) and skipping every other value without building it.
class SummaryLineReader {
public:
    SummaryLineReader();
    ~SummaryLineReader();
    SummaryLineReader(const SummaryLineReader&) = delete;
    SummaryLineReader& operator=(const SummaryLineReader&) = delete;

    // Takes one line of a results file. Returns its record with the fields that a summary
    // uses as ResultRecord::from_json reads them and every other field absent, or nothing
    // exactly when from_json returns nothing.
    std::optional<ResultRecord> read(std::string_view line);

private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
};

class ResultsMerge {
public:
    // Takes what to call with each record counted (not a duplicate), read in full, in
    // reading order; none: records are read only for the summary (SummaryLineReader).
    explicit ResultsMerge(std::function<void(const ResultRecord&)> each_record = {})
        : each_record_(std::move(each_record)) {}

    // Takes a stream of JSON Lines; folds in every record whose instance and settings were
    // not seen yet (the first seen wins; see run_key) and returns how many records it
    // held, duplicates included.
    std::size_t add_stream(std::istream& in);

    std::size_t records() const { return records_; }
    std::size_t skipped() const { return skipped_; } // lines that are not records
    // Records of an instance and settings seen before.
    std::size_t duplicates() const { return duplicates_; }

    // The summaries of every instance merged, one per family.
    std::vector<FamilySummary> finish() { return summaries_.finish(); }

private:
    std::function<void(const ResultRecord&)> each_record_;
    SummaryLineReader reader_;
    DigestSet seen_;
    FamilySummaries summaries_;
    std::size_t records_ = 0;
    std::size_t skipped_ = 0;
    std::size_t duplicates_ = 0;
};

} // namespace vek::host
