#include "host/batch/plan.hpp"

#include "host/readers/instance_io.hpp"

#include <charconv>
#include <cstdlib>

namespace vek::host {

namespace {

bool parse_u64(std::string_view text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

} // namespace

satisfiability::Seed seed_of_index(std::uint64_t index) {
    satisfiability::Seed seed{};
    for (int i = 0; i < 8; ++i) {
        seed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(index >> (8 * i));
    }
    return seed;
}

SeedRange parse_seed_range(const std::string& text) {
    SeedRange range;
    const std::size_t dots = text.find("..");
    const bool ok = dots == std::string::npos
                        ? parse_u64(text, range.first) && (range.last = range.first, true)
                        : parse_u64(std::string_view(text).substr(0, dots), range.first) &&
                              parse_u64(std::string_view(text).substr(dots + 2), range.last);
    if (!ok || range.first > range.last) {
        throw InputError("--seeds '" + text +
                         "' must be an inclusive index range A..B with A <= B (0..39 is 40 "
                         "instances), or one index");
    }
    return range;
}

Shard parse_shard(const std::string& text) {
    Shard shard;
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos ||
        !parse_u64(std::string_view(text).substr(0, slash), shard.index) ||
        !parse_u64(std::string_view(text).substr(slash + 1), shard.count) || shard.index < 1 ||
        shard.index > shard.count) {
        throw InputError("--shard '" + text + "' must be I/N with 1 <= I <= N, e.g. 2/8");
    }
    return shard;
}

std::optional<Shard> shard_from_slurm_environment() {
    const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
    const char* count = std::getenv("SLURM_ARRAY_TASK_COUNT");
    if (id == nullptr || count == nullptr) {
        return std::nullopt;
    }
    const char* min = std::getenv("SLURM_ARRAY_TASK_MIN");
    std::uint64_t task = 0, tasks = 0, first = 0;
    if (!parse_u64(id, task) || !parse_u64(count, tasks) ||
        (min != nullptr && !parse_u64(min, first)) || task < first || task - first >= tasks) {
        throw InputError(std::string("cannot take the shard from Slurm: SLURM_ARRAY_TASK_ID=") +
                         id + ", SLURM_ARRAY_TASK_COUNT=" + count +
                         ", SLURM_ARRAY_TASK_MIN=" + (min ? min : "(unset)") +
                         " do not name one task of a contiguous array; pass --shard I/N");
    }
    return Shard{task - first + 1, tasks};
}

std::optional<std::int64_t> parse_fuel_budget(const std::string& text) {
    if (text == "max") {
        return INT64_MAX;
    }
    if (text == "default") {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    if (!parse_u64(text, value) || value > static_cast<std::uint64_t>(INT64_MAX)) {
        throw InputError("--fuel '" + text +
                         "' must be max, default or a number from 0 to 9223372036854775807");
    }
    return static_cast<std::int64_t>(value);
}

std::vector<BatchTask> plan_batch(const std::optional<SeedRange>& range,
                                  const satisfiability::InstanceParameters& parameters,
                                  const std::vector<std::string>& files, const Shard& shard) {
    // Positions are counted without building the whole batch, so that a shard of a huge
    // range costs only its own tasks. Sizes are kept in 128 bits: A..B may span 2^64.
    using Wide = unsigned __int128;
    const Wide generated = range ? Wide(range->last - range->first) + 1 : 0;
    const Wide total = generated + files.size();
    const Wide first = shard.index - 1;
    const Wide mine = total > first ? (total - first + shard.count - 1) / shard.count : 0;
    if (mine > max_tasks_per_run) {
        throw InputError("this run would take more than " + std::to_string(max_tasks_per_run) +
                         " instances; split the range with --shard I/N");
    }
    std::vector<BatchTask> tasks;
    tasks.reserve(static_cast<std::size_t>(mine));
    for (Wide p = first; p < total; p += shard.count) {
        BatchTask task;
        if (p < generated) {
            task.index = range->first + static_cast<std::uint64_t>(p);
            task.parameters = parameters;
        } else {
            task.file = files[static_cast<std::size_t>(p - generated)];
        }
        tasks.push_back(std::move(task));
    }
    return tasks;
}

std::string task_identity(const BatchTask& task) {
    if (!task.generated()) {
        return "file:" + task.file;
    }
    return seed_to_hex(seed_of_index(*task.index)) + "/" +
           std::to_string(task.parameters.num_variables) + "/" +
           std::to_string(task.parameters.clauses_per_1000_variables);
}

} // namespace vek::host
