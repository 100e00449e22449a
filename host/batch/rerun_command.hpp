// The commands that run a record's solve again: `vek solve` for one record (shown beside
// it by vek report, vek summarize --per-run and vek compare), and the `vek batch` lines
// that rebuild a family's batch from its records. Each names every setting the record
// holds that changes what a solve does: the plug-in, the fuel budget, the hyperparameters,
// the time limit and the memory limit, and the instance with the seed it ran under.
#pragma once

#include "host/batch/results_record.hpp"

#include <string>
#include <vector>

namespace vek::host {

// What the memory limit of a record that ran under vek's default limit becomes.
enum class DefaultMemoryLimit {
    as_recorded, // --memory-limit with the bytes it came to (a solve run again)
    left_out,    // no option: the default again, whatever it comes to (a batch run again)
};

// Takes a record; returns the options that give its settings: --plugin (or --solver
// NAME=COMMAND and --shell for an external solver's record), --fuel,
// --hyperparameters, --timeout and --memory-limit, each one that the record knows (an
// older record without a setting leaves that option out).
std::vector<std::string> settings_arguments(const ResultRecord& record,
                                            DefaultMemoryLimit default_limit);

// Takes a record; returns the words of the vek solve command that runs its solve again:
// its settings, then a generated instance by --seed (its index), --variables and
// --density, or the file (after "--" when it starts with '-') with --seed when it ran
// under a chosen seed. An external solver's record gets vek batch with --seeds instead,
// which runs that one instance.
std::vector<std::string> rerun_words(const ResultRecord& record);

// The same as one shell command line (see shell_line): any file name, hyperparameters
// text or path comes back as the very bytes the record holds.
std::string rerun_command(const ResultRecord& record);

// Takes seeds as records hold them (64 hex digits each); returns the --seeds text that
// names them, as compactly as --seeds allows: "A..B" when they are the seeds of the
// consecutive indices A to B, else a comma-separated list (an index where a seed is one,
// else its hex digits), each seed once, in first-seen order. Empty for no seeds.
std::string seeds_argument(const std::vector<std::string>& seeds);

// Takes the records of one family; returns the vek batch arguments after the settings
// that run its instances again: the generated ones as one --seeds with --variables and
// --density, the files under their own seeds as one list, and the files under chosen
// seeds grouped by the seeds each ran under, as --seeds and the files, each file once.
std::vector<std::vector<std::string>>
batch_instance_arguments(const std::vector<const ResultRecord*>& family);

} // namespace vek::host
