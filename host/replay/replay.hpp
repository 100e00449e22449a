// vek replay: the recorded solves of results files run again, each under the settings
// its record holds, and checked against the record (see replay_check.hpp). This is how
// someone who receives results confirms that they come from the plug-in and instances
// named, on their own machine.
#pragma once

#include "host/batch/progress.hpp"
#include "host/replay/replay_check.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

struct ReplayRequest {
    std::vector<std::string> inputs;   // results files, or folders searched for *.jsonl
    std::optional<std::size_t> sample; // run K records drawn at random, else all
    std::uint64_t sample_seed = 0;
    unsigned jobs = 1;
    // The plug-in to run every record with instead of the one each names (empty: their
    // own, which must be the very file that made them).
    std::string plugin;
    // The bar while the solves run (on standard error); plain lines are for batches.
    ProgressMode progress = ProgressMode::quiet;
};

struct ReplayedRecord {
    ResultRecord recorded;
    ReplayVerdict verdict;
};

struct ReplayResult {
    std::size_t records = 0;              // read from the inputs, one per instance and settings
    std::vector<ReplayedRecord> replayed; // in the inputs' order
    std::size_t skipped_lines = 0;        // lines that are not records
    // --plugin named a file of another hash than some records name: every difference is
    // listed, since each may come from the other code.
    std::size_t other_plugin = 0; // records whose plug-in hash differs from the one run
    std::string plugin_sha256;    // of --plugin, when given
};

// Takes the request. Reads the records, draws the sample, checks that every plug-in is
// the file that made its records (or takes --plugin) and that every instance file is
// there, then runs the solves, up to `jobs` at once. Throws InputError, before running
// anything, for an input that cannot be read or holds no records, a record that cannot
// be run again (an instance read from a pipe, a file that is missing, no plug-in named),
// or a plug-in whose hash differs from its records' without --plugin; RunFailure when
// the machine runs short.
ReplayResult replay(const ReplayRequest& request);

// How many differences are listed when the plug-in is the records' own.
inline constexpr std::size_t listed_replay_differences = 10;

// Takes the result and the request; prints "reproduced k of n", the sample drawn, the
// first differences (every one with another plug-in) with each record's rerun command,
// and what was compared only in part. Returns 0 when every record was reproduced, 1
// otherwise.
int print_replay(std::FILE* out, const ReplayResult& result, const ReplayRequest& request);

} // namespace vek::host
