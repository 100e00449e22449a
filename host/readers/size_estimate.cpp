/*
 * Estimates the least memory an instance needs from its counts, and words the refusal when that
 * exceeds a bound. instance_bytes sums the parts, memory_allowance picks the bound and names its
 * source, and memory_refusal compares an estimate with a bound. Sums and products saturate rather
 * than wrap, so absurdly large counts cannot turn into a small estimate that would pass.
 */
#include "host/readers/size_estimate.hpp"

#include "challenges/satisfiability/challenge.hpp"
#include "host/options/memory_size.hpp"
#include "host/readers/machine_memory.hpp"

namespace vek::host {

namespace {

// Tests before adding, since unsigned addition wraps: with b = 10, an a above UINT64_MAX - 10
// gives UINT64_MAX.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The zero test keeps the division defined; a product with zero is 0.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// The smallest block the host allocator (host/core/host_allocator.cpp) gives `literals`
// literals: none for none, a 12-byte slot for three, a 16-byte slot for up to four, and
// beyond that at least the literals themselves rounded up to malloc's 16 bytes.
std::uint64_t literal_block_bytes(std::uint64_t literals) {
    constexpr std::uint64_t literal = sizeof(satisfiability::Literal);
    if (literals == 0) {
        return 0;
    }
    if (literals == 3) {
        return 12;
    }
    if (literals <= 16 / literal) {
        return 16;
    }
    // Adding 15 before the division rounds up: 20 bytes of literals give 35 / 16 * 16 = 32.
    return saturating_add(saturating_mul(literals, literal), 15) / 16 * 16;
}

} // namespace

std::uint64_t instance_bytes(std::uint64_t variables, std::uint64_t clauses,
                             std::uint64_t shortest_clause) {
    const std::uint64_t per_clause =
        saturating_add(sizeof(satisfiability::Clause), literal_block_bytes(shortest_clause));
    return saturating_add(sizeof(satisfiability::Challenge),
                          saturating_add(saturating_mul(clauses, per_clause), variables));
}

MemoryAllowance memory_allowance(std::uint64_t limit) {
    const std::uint64_t machine = machine_memory_bytes().value_or(UINT64_MAX);
    // A limit equal to or above the machine's memory reports the machine as the bound, so a
    // refusal does not advise raising a limit that would not help.
    if (limit != 0 && limit < machine) {
        return {limit, MemoryBound::limit};
    }
    return {machine, MemoryBound::machine};
}

std::optional<std::string> memory_refusal(const std::string& name, std::uint64_t variables,
                                          std::uint64_t clauses, std::uint64_t shortest_clause,
                                          std::uint64_t memory, MemoryBound bound) {
    const std::uint64_t needed = instance_bytes(variables, clauses, shortest_clause);
    // An exact fit passes.
    if (memory == 0 || needed <= memory) {
        return std::nullopt;
    }
    const std::string estimate = name + ": " + std::to_string(variables) + " variables and " +
                                 std::to_string(clauses) + " clauses need at least " +
                                 std::to_string(needed) + " bytes (" + memory_size_text(needed) +
                                 ") of memory, more than ";
    if (bound == MemoryBound::limit) {
        return estimate + "the memory limit of " + memory_size_text(memory) +
               " (raise --memory-limit, or take a smaller instance)";
    }
    return estimate + "this machine's " + memory_size_text(memory) + ": take a smaller instance";
}

} // namespace vek::host
