// Reading instances from files (DIMACS CNF, or the JSON text form of a Challenge), writing
// DIMACS, and seeds as a user gives them.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/dimacs_reader.hpp"
#include "host/readers/read_limits.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace vek::host {

// What a results record keeps of an instance file: how many bytes it held as given
// (compressed or not) and the SHA-256 of its decompressed content.
struct InstanceFileFacts {
    std::uint64_t bytes = 0;
    std::string content_sha256;
};

// Takes a path, or "-" for standard input; reads a JSON Challenge when the first
// non-blank byte is `{`, DIMACS otherwise, as plain text or compressed with gzip, xz,
// bzip2 or zstd (told by the first bytes, not the name). A given seed replaces the one
// the file holds. Reads within the limits: an instance that would take more memory than
// they allow is refused as soon as that shows, and reading ends at their deadline.
// Throws InputError when the file cannot be read, is not text, or is malformed or too
// large; ReadTimedOut (an InputError) when the deadline passes (see input_stream.hpp).
// With `facts`, also hashes the content as it goes and fills them in.
satisfiability::Challenge read_instance_file(const std::string& path,
                                             const std::optional<satisfiability::Seed>& seed = {},
                                             InstanceFileFacts* facts = nullptr,
                                             const ReadLimits& limits = {});

// Writes the instance as DIMACS, with its seed in a `c seed` line.
void write_dimacs(std::ostream& out, const satisfiability::Challenge& challenge);

// Takes a seed as a user gives it: 64 hex digits, or a decimal instance index (see
// satisfiability::seed_from_text). Throws InputError, saying what a seed is, otherwise.
satisfiability::Seed parse_seed(const std::string& text);

} // namespace vek::host
