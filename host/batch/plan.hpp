// What a batch runs: the instances (generated from an index range, or read from files),
// the shard of them this machine takes, and the settings shared by every solve.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "challenges/satisfiability/seeds.hpp"
#include "host/options/seed_range.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vek::host {

// One instance of a batch. A generated instance is named by its index; its seed holds
// the index little-endian in bytes 0..7 and zero elsewhere. A file instance is read once
// (see task_instance.hpp), and a malformed or unreadable file fails that instance alone;
// it runs under its own seed (its `c seed` line, else zero), or under `file_seed` when
// given.
struct BatchTask {
    std::optional<std::uint64_t> index; // generated instances
    std::string file;                   // file instances
    satisfiability::InstanceParameters parameters;
    std::optional<satisfiability::Seed> file_seed; // file instances run under a chosen seed

    bool generated() const { return index.has_value(); }
};

// One shard of N: I counts from 1.
struct Shard {
    std::uint64_t index = 1;
    std::uint64_t count = 1;
};

// The seeds that --seeds names: an index range (kept as a range, so that a huge one
// costs nothing until planned), or a list of seeds in the order given.
struct SeedSelection {
    std::optional<SeedRange> range;
    std::vector<satisfiability::Seed> list; // when there is no range

    unsigned __int128 size() const;
    satisfiability::Seed at(unsigned __int128 position) const;
};

// Takes "A..B" or "A" (see parse_seed_range), a comma-separated list "1,5,9", or "@FILE":
// a file of one seed per line. Each listed seed is 64 hex digits or a decimal index (see
// parse_seed); blank lines and lines starting with '#' in the file are skipped. Throws
// InputError for a bad seed (naming its line), an unreadable file, or an empty list.
SeedSelection parse_seed_selection(const std::string& text);

// What a batch runs before sharding: generated instances (their seeds and parameters),
// and files, each run once under its own seed, or under each seed of `file_seeds`.
struct BatchInstances {
    std::optional<SeedSelection> generated;
    satisfiability::InstanceParameters parameters;
    std::vector<std::string> files;
    std::optional<SeedSelection> file_seeds;
};

// The rule of the command line: `seeds` (the --seeds text, maybe empty) names the
// generated instances, unless files are given and `sized` is false (neither --variables
// nor --density was given): then it names the seeds each file runs under. Without
// --seeds and without files the batch is indices 0..default_instances - 1. Throws
// InputError for a bad --seeds, or for --variables outside 1..max_generated_variables when
// instances are generated.
BatchInstances select_instances(const std::string& seeds, bool sized,
                                const satisfiability::InstanceParameters& parameters,
                                const std::vector<std::string>& files,
                                std::uint64_t default_instances);

// Takes "I/N" with 1 <= I <= N. Throws InputError otherwise.
Shard parse_shard(const std::string& text);

// The shard of a Slurm job array task, from SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_COUNT
// and SLURM_ARRAY_TASK_MIN (0 when unset): task MIN is shard 1. Absent when the first
// two are unset; throws InputError when they are malformed or inconsistent.
std::optional<Shard> shard_from_slurm_environment();

// The most tasks one run takes; a larger range is split with --shard.
inline constexpr std::uint64_t max_tasks_per_run = 100'000'000;

// Takes the instances and the shard. The whole batch is the generated seeds in order,
// then the files in order, each under each of its seeds in order; the shard keeps the
// tasks whose position p (from 0) has p mod N == I - 1, so that shards 1..N together
// hold every task exactly once, and neighbouring instances spread over the machines.
// Throws InputError when the shard would hold more than max_tasks_per_run, or when a
// generated seed is not the seed of an index (generated instances are named by index).
std::vector<BatchTask> plan_batch(const BatchInstances& instances, const Shard& shard);

// The same, for an index range (if any) of generated instances and files run once each.
std::vector<BatchTask> plan_batch(const std::optional<SeedRange>& range,
                                  const satisfiability::InstanceParameters& parameters,
                                  const std::vector<std::string>& files, const Shard& shard);

// The identity of an instance in the results: "seed/variables/density" for generated
// instances, "file:PATH" for files under their own seed, and "file@SEED:PATH" (64 hex
// digits) for files under a chosen seed. A rerun or a merge keeps one record per identity.
std::string task_identity(const BatchTask& task);

// Takes the plan and the records found for it by identity; returns the records in plan
// order, each instance once (a plan that names an instance twice gets one record).
template <class Record>
std::vector<Record> in_plan_order(const std::vector<BatchTask>& tasks,
                                  const std::unordered_map<std::string, Record>& by_identity) {
    std::vector<Record> records;
    std::unordered_set<std::string> listed;
    for (const BatchTask& task : tasks) {
        const std::string identity = task_identity(task);
        const auto found = by_identity.find(identity);
        if (found != by_identity.end() && listed.insert(identity).second) {
            records.push_back(found->second);
        }
    }
    return records;
}

// The identity of a file run: file_seed_hex empty when it ran under its own seed.
std::string file_identity(const std::string& file, const std::string& file_seed_hex);

} // namespace vek::host
