// Merging results files (the shard files of a cluster batch, or any results files) into
// one summary while reading them line by line: each record is folded into its family's
// summary and dropped, and only a 128-bit digest of each instance identity is kept to
// count every instance once. A million records take tens of megabytes, not gigabytes.
#pragma once

#include "host/batch/results_summary.hpp"
#include "host/batch/summary_accumulator.hpp"

#include <array>
#include <cstdint>
#include <istream>
#include <string>
#include <unordered_set>
#include <vector>

namespace vek::host {

class ResultsMerge {
public:
    // Takes a stream of JSON Lines; folds in every record whose instance was not seen yet
    // (the first seen wins) and returns how many records it held, duplicates included.
    std::size_t add_stream(std::istream& in);

    std::size_t records() const { return records_; }
    std::size_t skipped() const { return skipped_; }       // lines that are not records
    std::size_t duplicates() const { return duplicates_; } // records of an instance seen before

    // The summaries of every instance merged, one per family.
    std::vector<FamilySummary> finish() { return summaries_.finish(); }

private:
    struct DigestHash {
        std::size_t operator()(const std::array<std::uint64_t, 2>& d) const { return d[0]; }
    };
    std::unordered_set<std::array<std::uint64_t, 2>, DigestHash> seen_;
    FamilySummaries summaries_;
    std::size_t records_ = 0;
    std::size_t skipped_ = 0;
    std::size_t duplicates_ = 0;
};

// Takes an instance identity; returns a 128-bit digest of it (two independent 64-bit
// hashes), so that two identities of one merge share a digest with a chance below 2^-80.
std::array<std::uint64_t, 2> identity_digest(const std::string& identity);

} // namespace vek::host
