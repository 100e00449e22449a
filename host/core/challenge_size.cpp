#include "host/core/challenge_size.hpp"

#include "host/core/memory_limit.hpp"

namespace vek::host {

namespace {

constexpr std::uint64_t record_bytes = sizeof(satisfiability::Challenge);
constexpr std::uint64_t clause_record_bytes = sizeof(satisfiability::Clause);
// A clause's literals up to this size take one slot of the host allocator.
constexpr std::uint64_t literal_slot_bytes = 16;
constexpr std::uint64_t bytes_per_clause = clause_record_bytes + literal_slot_bytes;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

} // namespace

std::uint64_t challenge_record_bytes(std::uint64_t clauses) {
    if (clauses > (UINT64_MAX - record_bytes) / bytes_per_clause) {
        return UINT64_MAX;
    }
    return record_bytes + clauses * bytes_per_clause;
}

std::uint64_t challenge_held_bytes(const satisfiability::Challenge& challenge) {
    const std::uint64_t slots = challenge.clauses.capacity();
    if (slots > (UINT64_MAX - record_bytes) / clause_record_bytes) {
        return UINT64_MAX;
    }
    std::uint64_t bytes = record_bytes + slots * clause_record_bytes;
    for (const satisfiability::Clause& clause : challenge.clauses) {
        const std::uint64_t literals = clause.capacity() * sizeof(satisfiability::Literal);
        bytes = saturating_add(bytes, literals == 0                    ? 0
                                      : literals <= literal_slot_bytes ? literal_slot_bytes
                                                                       : literals);
    }
    return bytes;
}

std::optional<std::string> challenge_too_large(std::uint64_t clauses, std::uint64_t limit,
                                               const std::string& name,
                                               const std::string& limit_name) {
    const std::uint64_t needed = challenge_record_bytes(clauses);
    if (limit == 0 || needed <= limit) {
        return std::nullopt;
    }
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
