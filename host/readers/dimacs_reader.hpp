// Reading DIMACS CNF text into a Challenge, in large blocks and without a string per line
// or per word: literals are scanned by hand straight off the buffer.
#pragma once

#include "challenges/satisfiability/challenge.hpp"

#include <cstddef>
#include <functional>
#include <istream>
#include <string>

namespace vek::host {

// A source of bytes: fills up to n bytes at the address, returns how many (0 at the end).
using ByteSource = std::function<std::size_t(char*, std::size_t)>;

// Takes a DIMACS CNF text: `c` comment lines (a `c seed <64 hex digits>` line sets the
// seed, otherwise it is all zero; a `c seed` line without 64 hex digits is a comment
// like any other), one `p cnf V C` header before the clauses, clauses of non-zero
// literals each ended by 0 and free to span lines, and an optional `%` line that ends the
// clauses. Returns the Challenge. Throws InputError naming `source`, the line and the
// reason for a missing or repeated header, a negative or too large count in it, counts
// that need more than `memory` bytes (0: the machine's memory; never more than it), a
// literal that is not a number or lies beyond V, a clause beyond C (as soon as it starts),
// fewer than C clauses, or a last clause without 0.
satisfiability::Challenge read_dimacs(const ByteSource& source, const std::string& name,
                                      std::uint64_t memory = 0);
satisfiability::Challenge read_dimacs(std::istream& in, const std::string& name,
                                      std::uint64_t memory = 0);

} // namespace vek::host
