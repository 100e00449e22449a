// Reading instances from files: DIMACS CNF, or the JSON text form of a Challenge.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "host/errors/errors.hpp"

#include <istream>
#include <string>

namespace vek::host {

// Takes a DIMACS CNF text: `c` comment lines (a `c seed <64 hex digits>` line sets the
// seed, otherwise it is all zero), one `p cnf V C` header before the clauses, clauses of
// non-zero literals each ended by 0 and free to span lines, and an optional `%` line
// that ends the clauses. Returns the Challenge. Throws InputError naming `source`, the
// line and the reason for a missing or repeated header, a literal that is not a number
// or lies beyond V, a clause count that disagrees with C, or a last clause without 0.
satisfiability::Challenge read_dimacs(std::istream& in, const std::string& source);

// Takes a path; reads a JSON Challenge when the first non-blank byte is `{`, DIMACS
// otherwise. Throws InputError when the file cannot be read or is malformed.
satisfiability::Challenge read_instance_file(const std::string& path);

// Writes the instance as DIMACS, with its seed in a `c seed` line.
void write_dimacs(std::ostream& out, const satisfiability::Challenge& challenge);

// The seed as 64 lower-case hex digits, byte 0 first.
std::string seed_to_hex(const satisfiability::Seed& seed);

// Takes 64 hex digits, or a decimal number below 2^64 placed little-endian in bytes 0..7
// (the other bytes zero). Throws InputError for anything else.
satisfiability::Seed parse_seed(const std::string& text);

} // namespace vek::host
