// What an instance costs in memory before anything is built: the Challenge record's size
// from the declared counts alone, so that an instance no child could hold is refused
// before a child starts (or the parent builds it) rather than after minutes of work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// Takes the declared clause count; returns the bytes that the Challenge record takes
// with that many 3-literal clauses: the record itself, 24 bytes per clause for its
// literal array and 16 for the literals (12 bytes in the host allocator's 16-byte slot).
// Saturates at 2^64 - 1.
std::uint64_t challenge_record_bytes(std::uint64_t clauses);

// Takes the declared clause count, the memory limit (0: none), the instance's name and
// what the limit is ("the memory limit of 4 GiB" by default); returns why the instance
// cannot be held within the limit, with the estimate, or nothing when it fits.
std::optional<std::string> challenge_too_large(std::uint64_t clauses, std::uint64_t limit,
                                               const std::string& name,
                                               const std::string& limit_name = {});

} // namespace vek::host
