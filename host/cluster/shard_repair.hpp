// A shard file before its task runs again. A task killed while writing leaves a record
// cut short; its vek batch drops such a line only when it is the last one, and refuses
// a file with any other line that is not a record, so that a shard holding one would be
// refused by every task resubmitted for it. A resume therefore drops every record cut
// short (its instance runs again) and holds back a task whose shard holds anything else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vek::host {

struct ShardRepair {
    std::size_t dropped = 0; // records cut short (dropped, or with `dry_run` to drop)
    bool busy = false;       // a vek batch holds the file: its task still runs
    // Why the task cannot run again: a line that is neither a record nor one cut short.
    std::optional<std::string> refusal;
};

// Takes a shard file (a missing one is fine) and whether to leave it as it is. Takes the
// lock that vek batch takes; when free, reads every line and, unless `dry_run`, writes the
// file again without the records cut short (a new file renamed over it, so that a crash
// leaves one or the other). Throws RunFailure when the file cannot be read or rewritten.
ShardRepair repair_shard(const std::string& path, bool dry_run);

// True when `line` is the start of a JSON object cut short.
bool is_cut_short(const std::string& line);

} // namespace vek::host
