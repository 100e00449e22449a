// Seeds as text, in every form vek reads or writes them: 64 hex digits, byte 0 first
// (records, DIMACS `c seed` lines, the JSON form), and an instance index, whose seed
// holds the index little-endian in bytes 0..7 and zero elsewhere (vek solve --seed 17,
// vek batch --seeds 0..9).
#pragma once

#include "challenges/satisfiability/challenge.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vek::satisfiability {

// The seed as 64 lower-case hex digits, byte 0 first.
std::string seed_hex(const Seed& seed);

// Takes 64 hex digits (either case); returns the seed. Throws TextFormError otherwise.
Seed seed_from_hex(std::string_view text);

// The seed of instance `index`: the index little-endian in bytes 0..7.
Seed seed_of_index(std::uint64_t index);

// Takes a seed; returns its instance index when bytes 8..31 are zero (see seed_of_index).
std::optional<std::uint64_t> index_of_seed(const Seed& seed);

// Takes 64 hex digits, or a decimal index below 2^64 (at most 20 digits; see
// seed_of_index); returns the seed, or nothing for any other text.
std::optional<Seed> seed_from_text(std::string_view text);

} // namespace vek::satisfiability
