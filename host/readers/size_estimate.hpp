// How much memory an instance needs, from its declared counts alone, so that a header
// which asks for more than the machine has is refused before anything is built.
#pragma once

#include <cstdint>
#include <string>

namespace vek::host {

// Takes the declared variable and clause counts; returns the bytes a solve of the
// instance needs at the least: the Challenge record (one 24-byte clause record and at
// least one 4-byte literal per clause) and the one-byte-per-variable assignment that
// every report carries. Saturates at UINT64_MAX.
std::uint64_t challenge_bytes_estimate(std::uint64_t variables, std::uint64_t clauses);

// The machine's physical memory in bytes (UINT64_MAX when it cannot be read).
std::uint64_t physical_memory_bytes();

// Takes the declared counts, the memory available, and where they were declared (for
// the message); throws InputError giving the estimate when it exceeds the memory.
void check_declared_size(std::uint64_t variables, std::uint64_t clauses, std::uint64_t memory,
                         const std::string& where);

} // namespace vek::host
