// The shard of a Kubernetes Indexed Job pod: the controller sets JOB_COMPLETION_INDEX
// (0 to completions - 1) in each pod, and the pod runs shard index + 1 of the count.
#pragma once

#include "host/batch/plan.hpp"

#include <cstdint>

namespace vek::host {

// Takes the shard count (--shards); returns shard JOB_COMPLETION_INDEX + 1 of it. Throws
// InputError when the count is 0, or the variable is unset, malformed or not below it.
Shard shard_from_completion_index(std::uint64_t count);

} // namespace vek::host
