// Reading instances from files (DIMACS CNF, or the JSON text form of a Challenge), writing
// DIMACS, and seeds.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/dimacs_reader.hpp"
#include "host/readers/read_limits.hpp"

#include <optional>
#include <ostream>
#include <string>

namespace vek::host {

// Takes a path, or "-" for standard input; reads a JSON Challenge when the first
// non-blank byte is `{`, DIMACS otherwise, as plain text or compressed with gzip, xz,
// bzip2 or zstd (told by the first bytes, not the name). A given seed replaces the one
// the file holds. Reads within the limits: an instance that would take more memory than
// they allow is refused as soon as that shows, and reading ends at their deadline.
// Throws InputError when the file cannot be read, is not text, or is malformed or too
// large; ReadTimedOut (an InputError) when the deadline passes (see input_stream.hpp).
satisfiability::Challenge read_instance_file(const std::string& path,
                                             const std::optional<satisfiability::Seed>& seed = {},
                                             const ReadLimits& limits = {});

// Writes the instance as DIMACS, with its seed in a `c seed` line.
void write_dimacs(std::ostream& out, const satisfiability::Challenge& challenge);

// The seed as 64 lower-case hex digits, byte 0 first.
std::string seed_to_hex(const satisfiability::Seed& seed);

// Takes 64 hex digits, or a decimal number below 2^64 placed little-endian in bytes 0..7
// (the other bytes zero). Throws InputError for anything else.
satisfiability::Seed parse_seed(const std::string& text);

} // namespace vek::host
