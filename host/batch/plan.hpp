// What a batch runs: the instances (generated from an index range, or read from files),
// the shard of them this machine takes, and the settings shared by every solve.
#pragma once

#include "challenges/satisfiability/challenge.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek::host {

// One instance of a batch. A generated instance is named by its index; its seed holds
// the index little-endian in bytes 0..7 and zero elsewhere. A file instance is read in
// the child, so that a malformed or unreadable file fails that instance alone.
struct BatchTask {
    std::optional<std::uint64_t> index; // generated instances
    std::string file;                   // file instances
    satisfiability::InstanceParameters parameters;

    bool generated() const { return index.has_value(); }
};

// An inclusive range of instance indices, "A..B".
struct SeedRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

// One shard of N: I counts from 1.
struct Shard {
    std::uint64_t index = 1;
    std::uint64_t count = 1;
};

// The seed of generated instance `index`: the index little-endian in bytes 0..7.
satisfiability::Seed seed_of_index(std::uint64_t index);

// Takes "A..B" (decimal, A <= B) or a single index "A". Throws InputError otherwise.
SeedRange parse_seed_range(const std::string& text);

// Takes "I/N" with 1 <= I <= N. Throws InputError otherwise.
Shard parse_shard(const std::string& text);

// The shard of a Slurm job array task, from SLURM_ARRAY_TASK_ID, SLURM_ARRAY_TASK_COUNT
// and SLURM_ARRAY_TASK_MIN (0 when unset): task MIN is shard 1. Absent when the first
// two are unset; throws InputError when they are malformed or inconsistent.
std::optional<Shard> shard_from_slurm_environment();

// Takes the fuel text: "max" (2^63 - 1), "default" (the plug-in's load value, absent)
// or a number from 0 to 2^63 - 1. Throws InputError otherwise.
std::optional<std::int64_t> parse_fuel_budget(const std::string& text);

// The most tasks one run takes; a larger range is split with --shard.
inline constexpr std::uint64_t max_tasks_per_run = 100'000'000;

// Takes the generated range (if any) with its parameters, the instance files, and the
// shard. The whole batch is the range's indices in order, then the files; the shard
// keeps the tasks whose position p (from 0) has p mod N == I - 1, so that shards 1..N
// together hold every task exactly once, and neighbouring instances spread over the
// machines. Throws InputError when the shard would hold more than max_tasks_per_run.
std::vector<BatchTask> plan_batch(const std::optional<SeedRange>& range,
                                  const satisfiability::InstanceParameters& parameters,
                                  const std::vector<std::string>& files, const Shard& shard);

// The identity of an instance in the results: "seed/variables/density" for generated
// instances, "file:PATH" for files. A rerun or a merge keeps one record per identity.
std::string task_identity(const BatchTask& task);

} // namespace vek::host
