/*
 * Turns the zero-based completion index of a Kubernetes pod into a shard counted from one, and
 * throws rather than guess when the index is absent or out of range.
 */
#include "host/cluster/indexed_job.hpp"

#include "host/errors/errors.hpp"
#include "host/options/count.hpp"

#include <cstdlib>
#include <string>

namespace vek::host {

Shard shard_from_completion_index(std::uint64_t count) {
    // Checked first, since count - 1 in the message below would wrap around for zero.
    if (count == 0) {
        throw InputError("--shard auto needs --shards N, the Indexed Job's completions");
    }
    const char* text = std::getenv("JOB_COMPLETION_INDEX");
    if (text == nullptr) {
        throw InputError("--shard auto reads JOB_COMPLETION_INDEX, which is not set (it is "
                         "set in the pods of a Kubernetes Indexed Job); pass --shard I/N");
    }
    const std::optional<std::uint64_t> index = plain_whole_number(text);
    if (!index || *index >= count) {
        throw InputError("JOB_COMPLETION_INDEX='" + std::string(text) +
                         "' must be a number from 0 to " + std::to_string(count - 1) +
                         " for --shards " + std::to_string(count));
    }
    // With a count of 4, index 0 gives shard 1 of 4 and index 3 gives 4 of 4.
    return Shard{*index + 1, count};
}

} // namespace vek::host
