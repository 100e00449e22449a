// Whether an instance fits in memory, judged from its declared counts alone, so that an
// instance no child could hold is refused before anything is built (a DIMACS header that
// asks for more than the machine has, a generated instance beyond the memory limit)
// rather than after minutes of work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// Takes the declared variable and clause counts and the literals of the shortest clause
// (0 when not known: a clause may be empty); returns the bytes that a solve of the
// instance takes at the least: the Challenge record, per clause its literal array's record
// and the smallest block the host allocator gives its literals (12 bytes for the three
// of a 3-SAT clause), and the one byte per variable of the assignment that every report
// carries. Saturates at 2^64 - 1.
std::uint64_t instance_bytes(std::uint64_t variables, std::uint64_t clauses,
                             std::uint64_t shortest_clause);

// What the memory an instance must fit in is.
enum class MemoryBound {
    limit,   // the memory limit of each solve (--memory-limit)
    machine, // the machine's physical memory
};

// The memory an instance may take, and what bounds it.
struct MemoryAllowance {
    std::uint64_t bytes = UINT64_MAX;
    MemoryBound bound = MemoryBound::machine;
};

// Takes the memory limit (0: none); returns the smaller of it and the machine's physical
// memory (2^64 - 1, bound by the machine, when neither is known).
MemoryAllowance memory_allowance(std::uint64_t limit);

// Takes the instance's name (a path and line, "instance 7"), its counts (as
// instance_bytes takes them), and the memory it must fit in (0: no bound) and what that
// is; returns why it cannot, with the estimate and what to do, or nothing when it fits.
std::optional<std::string> memory_refusal(const std::string& name, std::uint64_t variables,
                                          std::uint64_t clauses, std::uint64_t shortest_clause,
                                          std::uint64_t memory, MemoryBound bound);

} // namespace vek::host
