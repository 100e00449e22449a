/*
 * Estimates a Challenge record's size from its clause count and turns an estimate above the limit
 * into a message for the user. Nothing is allocated in proportion to the count, so any declared
 * value can be asked about.
 */
#include "host/core/challenge_size.hpp"

#include "host/core/memory_limit.hpp"

namespace vek::host {

namespace {

constexpr std::uint64_t record_bytes = 64;
constexpr std::uint64_t bytes_per_clause = 24 + 16;

} // namespace

std::uint64_t challenge_record_bytes(std::uint64_t clauses) {
    // Tested by division, since a wrapped product would look small and pass the limit. A million
    // clauses give 64 + 40,000,000 = 40,000,064 bytes.
    if (clauses > (UINT64_MAX - record_bytes) / bytes_per_clause) {
        return UINT64_MAX;
    }
    return record_bytes + clauses * bytes_per_clause;
}

std::optional<std::string> challenge_too_large(std::uint64_t clauses, std::uint64_t limit,
                                               const std::string& name,
                                               const std::string& limit_name) {
    const std::uint64_t needed = challenge_record_bytes(clauses);
    // A need exactly equal to the limit still fits.
    if (limit == 0 || needed <= limit) {
        return std::nullopt;
    }
    // A named limit is not presented as adjustable, so this text omits the advice about
    // --memory-limit.
    if (!limit_name.empty()) {
        return name + " has " + std::to_string(clauses) +
               " clauses: its Challenge record alone needs about " + memory_size_text(needed) +
               ", more than " + limit_name + " (" + memory_size_text(limit) +
               "): take a smaller instance";
    }
    return name + " has " + std::to_string(clauses) +
           " clauses: its Challenge record alone needs about " + memory_size_text(needed) +
           ", more than the memory limit of " + memory_size_text(limit) +
           " (raise --memory-limit, or take a smaller instance)";
}

} // namespace vek::host
