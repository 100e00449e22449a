/*
 * Estimates the least memory an instance needs from its declared counts and refuses counts that
 * exceed a given limit. The arithmetic saturates, so that huge counts cannot wrap round to a small
 * estimate and pass.
 */
#include "host/readers/size_estimate.hpp"

#include "challenges/satisfiability/challenge.hpp"
#include "host/errors/errors.hpp"

#include <unistd.h>

#include <cstdio>

namespace vek::host {

namespace {

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    // Compares against the room left above b, since a + b itself could already have wrapped.
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    // The test for zero also guards the division.
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

std::string gib(std::uint64_t bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / (1u << 30));
    return text;
}

} // namespace

std::uint64_t challenge_bytes_estimate(std::uint64_t variables, std::uint64_t clauses) {
    constexpr std::uint64_t per_clause =
        sizeof(satisfiability::Clause) + sizeof(satisfiability::Literal);
    // With 28 bytes per clause, 1000 clauses and 200 variables give 28200.
    return saturating_add(saturating_mul(clauses, per_clause), variables);
}

std::uint64_t physical_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) {
        // An unknown size becomes the largest limit, which no estimate can exceed, so
        // check_declared_size() then refuses nothing.
        return UINT64_MAX;
    }
    return saturating_mul(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(page_size));
}

void check_declared_size(std::uint64_t variables, std::uint64_t clauses, std::uint64_t memory,
                         const std::string& where) {
    const std::uint64_t needed = challenge_bytes_estimate(variables, clauses);
    if (needed > memory) {
        throw InputError(
            where + ": " + std::to_string(variables) + " variables and " + std::to_string(clauses) +
            " clauses need at least " + std::to_string(needed) + " bytes (" + gib(needed) +
            ") of memory, more than the " + gib(memory) + " available; refused before reading on");
    }
}

} // namespace vek::host
