/*
 * Turns command line text into the list of tasks one machine runs. Seed texts become selections,
 * the selections and files become a batch, and the planner numbers the batch's positions and keeps
 * those of one shard. Ranges stay as two ends until planning, so only the shard's own tasks are
 * ever built. The identity strings at the end are the keys by which results are matched to tasks.
 */
#include "host/batch/plan.hpp"

#include "host/options/count.hpp"
#include "host/readers/generate_checked.hpp"
#include "host/readers/instance_io.hpp"

#include <cstdlib>
#include <fstream>

namespace vek::host {

// The sum is made in 128 bits because the range 0..2^64-1 holds 2^64 seeds, which would wrap to 0
// in 64 bits. The subtraction needs last >= first.
unsigned __int128 SeedSelection::size() const {
    return range ? static_cast<unsigned __int128>(range->last - range->first) + 1 : list.size();
}

// The position must be below size(); it is not checked here. For a range, position 3 of 10..20 is
// the seed of index 13.
satisfiability::Seed SeedSelection::at(unsigned __int128 position) const {
    return range
               ? satisfiability::seed_of_index(range->first + static_cast<std::uint64_t>(position))
               : list[static_cast<std::size_t>(position)];
}

namespace {

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

satisfiability::Seed listed_seed(const std::string& text, const std::string& where) {
    try {
        return parse_seed(text);
    } catch (const InputError& e) {
        throw InputError("--seeds " + where + ": " + e.what() +
                         " (each seed is 64 hex digits or a decimal instance index)");
    }
}

std::vector<satisfiability::Seed> seeds_of_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        throw InputError("--seeds @" + path + ": cannot read " + path +
                         " (give a file of one seed per line)");
    }
    std::vector<satisfiability::Seed> seeds;
    std::string line;
    // Skipped lines are counted too, so the number in a message is the line's real place in the
    // file.
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        // Trimming also drops the carriage return that getline leaves from files with CRLF line
        // ends.
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        seeds.push_back(listed_seed(text, path + " line " + std::to_string(number)));
    }
    // getline stops the loop both at the end of the file and on a read error; only bad() tells
    // them apart, and without this test a half-read list would pass as complete.
    if (in.bad()) {
        throw InputError("--seeds @" + path + ": reading " + path + " failed");
    }
    return seeds;
}

} // namespace

SeedSelection parse_seed_selection(const std::string& text) {
    SeedSelection selection;
    if (!text.empty() && text[0] == '@') {
        selection.list = seeds_of_file(text.substr(1));
        if (selection.list.empty()) {
            throw InputError("--seeds " + text + ": " + text.substr(1) +
                             " holds no seed (one per line: 64 hex digits or an index)");
        }
        return selection;
    }
    // A text without a comma, even a single seed, goes to the range parser; only lists and files
    // are read seed by seed.
    if (text.find(',') == std::string::npos) {
        selection.range = parse_seed_range(text);
        return selection;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = trimmed(std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        // Catches "1,,9" as well as a trailing comma: after "1,5," the start equals the text's
        // length, and the item is empty.
        if (item.empty()) {
            throw InputError("--seeds '" + text +
                             "' has an empty item: give seeds separated by commas, e.g. 1,5,9");
        }
        selection.list.push_back(listed_seed(item, "'" + text + "'"));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return selection;
}

BatchInstances select_instances(const std::string& seeds, bool sized,
                                const satisfiability::InstanceParameters& parameters,
                                const std::vector<std::string>& files,
                                std::uint64_t default_instances) {
    BatchInstances instances;
    instances.parameters = parameters;
    instances.files = files;
    // Only here do the seeds apply to the files. When a size is given along with files and seeds,
    // the batch holds both the generated instances and the files, each file under its own seed.
    if (!files.empty() && !sized) {
        if (!seeds.empty()) {
            instances.file_seeds = parse_seed_selection(seeds);
        }
        return instances;
    }
    if (!seeds.empty()) {
        // The test for default_instances > 0 below keeps default_instances - 1 from wrapping to
        // 2^64-1; with a default of 0 and no files the batch is empty.
        instances.generated = parse_seed_selection(seeds);
    } else if (files.empty() && default_instances > 0) {
        instances.generated = SeedSelection{SeedRange{0, default_instances - 1}, {}};
    }
    if (instances.generated && !generated_variables_in_range(parameters.num_variables)) {
        throw InputError(generated_variables_refusal());
    }
    return instances;
}

Shard parse_shard(const std::string& text) {
    const std::size_t slash = text.find('/');
    const std::string_view whole(text);
    const auto index =
        slash == std::string::npos ? std::nullopt : plain_whole_number(whole.substr(0, slash));
    const auto count =
        slash == std::string::npos ? std::nullopt : plain_whole_number(whole.substr(slash + 1));
    // Since 1 <= I <= N, N is at least 1, which the planner relies on when it divides by the count
    // and steps by it.
    if (!index || !count || *index < 1 || *index > *count) {
        throw InputError("--shard '" + text + "' must be I/N with 1 <= I <= N, e.g. 2/8");
    }
    return Shard{*index, *count};
}

std::optional<Shard> shard_from_slurm_environment() {
    const char* id = std::getenv("SLURM_ARRAY_TASK_ID");
    const char* count = std::getenv("SLURM_ARRAY_TASK_COUNT");
    if (id == nullptr || count == nullptr) {
        return std::nullopt;
    }
    const char* min = std::getenv("SLURM_ARRAY_TASK_MIN");
    const auto task = plain_whole_number(id);
    const auto tasks = plain_whole_number(count);
    const auto first = min == nullptr ? std::optional<std::uint64_t>(0) : plain_whole_number(min);
    // The order matters: the task is known to be at least MIN before MIN is subtracted from it, as
    // the numbers are unsigned. With MIN 5 and COUNT 4, task 7 has offset 2 and becomes shard 3/4,
    // while task 9 has offset 4 and is refused.
    if (!task || !tasks || !first || *task < *first || *task - *first >= *tasks) {
        throw InputError(std::string("cannot take the shard from Slurm: SLURM_ARRAY_TASK_ID=") +
                         id + ", SLURM_ARRAY_TASK_COUNT=" + count +
                         ", SLURM_ARRAY_TASK_MIN=" + (min ? min : "(unset)") +
                         " do not name one task of a contiguous array; pass --shard I/N");
    }
    return Shard{*task - *first + 1, *tasks};
}

std::vector<BatchTask> plan_batch(const BatchInstances& instances, const Shard& shard) {
    // Positions are counted without building the whole batch, so that a shard of a huge
    // range costs only its own tasks. Sizes are kept in 128 bits: A..B may span 2^64.
    using Wide = unsigned __int128;
    const Wide generated = instances.generated ? instances.generated->size() : 0;
    const Wide per_file = instances.file_seeds ? instances.file_seeds->size() : 1;
    const Wide total = generated + instances.files.size() * per_file;
    const Wide first = shard.index - 1;
    // Rounds up the number of positions left from the shard's first one. With 10 tasks and shard
    // 2/4, first is 1 and (10 - 1 + 3) / 4 is 3: positions 1, 5 and 9. A shard that starts past
    // the end gets 0, and the test keeps the subtraction from wrapping.
    const Wide mine = total > first ? (total - first + shard.count - 1) / shard.count : 0;
    // Checked before the reserve below, so that a huge range ends in a message and not in a huge
    // allocation.
    if (mine > max_tasks_per_run) {
        throw InputError("this run would take more than " + std::to_string(max_tasks_per_run) +
                         " instances; split the range with --shard I/N");
    }
    std::vector<BatchTask> tasks;
    tasks.reserve(static_cast<std::size_t>(mine));
    for (Wide p = first; p < total; p += shard.count) {
        BatchTask task;
        if (p < generated) {
            const satisfiability::Seed seed = instances.generated->at(p);
            task.index = satisfiability::index_of_seed(seed);
            // Seeds from a range have an index by construction, so this concerns listed seeds
            // given as hex.
            if (!task.index) {
                throw InputError("--seeds names the seed " + satisfiability::seed_hex(seed) +
                                 ", which is not the seed of an instance index (bytes 8-31 "
                                 "are not zero): generated instances are named by index; "
                                 "give such seeds with instance files only");
            }
            task.parameters = instances.parameters;
        } else {
            // Files follow the generated tasks, and the seed changes fastest: with 3 seeds a file,
            // q = 4 is the second file under its second seed. An empty seed list makes per_file 0,
            // but then the files add nothing to the total and this division is not reached.
            const Wide q = p - generated;
            task.file = instances.files[static_cast<std::size_t>(q / per_file)];
            if (instances.file_seeds) {
                task.file_seed = instances.file_seeds->at(q % per_file);
            }
        }
        tasks.push_back(std::move(task));
    }
    return tasks;
}

std::vector<BatchTask> plan_batch(const std::optional<SeedRange>& range,
                                  const satisfiability::InstanceParameters& parameters,
                                  const std::vector<std::string>& files, const Shard& shard) {
    BatchInstances instances;
    if (range) {
        instances.generated = SeedSelection{range, {}};
    }
    instances.parameters = parameters;
    instances.files = files;
    return plan_batch(instances, shard);
}

std::string file_identity(const std::string& file, const std::string& file_seed_hex) {
    // The seed goes first, at a fixed length, so that no path can make one identity
    // read as another.
    return file_seed_hex.empty() ? "file:" + file : "file@" + file_seed_hex + ":" + file;
}

std::string task_identity(const BatchTask& task) {
    if (!task.generated()) {
        return file_identity(task.file,
                             task.file_seed ? satisfiability::seed_hex(*task.file_seed) : "");
    }
    // The seed is rebuilt from the index, so an instance has one identity whether it was named by
    // index or by hex seed. The size and density are part of it because the same seed may be used
    // with other parameters.
    return satisfiability::seed_hex(satisfiability::seed_of_index(*task.index)) + "/" +
           std::to_string(task.parameters.num_variables) + "/" +
           std::to_string(task.parameters.clauses_per_1000_variables);
}

} // namespace vek::host
