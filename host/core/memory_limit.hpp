// A limit on the memory of each solve's child (its text is host/options/memory_size.hpp's):
// applied in the child before the instance or the plug-in takes any memory,
// and the words a child uses when it reaches it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vek::host {

// The bytes that this process's data limit counts now (VmData: its heap and private
// writable mappings), or nothing when /proc does not say.
std::optional<std::uint64_t> data_limit_usage();

// What the address-space limit allows beyond the data limit, for mappings that the data
// limit does not count but every process makes: the plug-in's code, and the huge page
// more that an aligned mapping takes for a moment (huge_mapping.hpp).
inline constexpr std::uint64_t address_space_headroom = std::uint64_t{32} << 20;

// In the child: takes the limit in bytes (0: none) and the bytes that the child inherited
// from its parent but that are not its own (the parent's heap, memory it freed but
// keeps); sets the process's data limit (RLIMIT_DATA: heap and private
// mappings, which is where the host allocator's memory comes from) to their sum, so that
// the limit counts only the child's own part, and remembers the limit for
// memory_limit_message. Also limits its address space (RLIMIT_AS, every kind of mapping)
// to the same plus what it held outside its data at the start and
// address_space_headroom (when /proc says what it holds), so that shared mappings and
// memory files count as well: a process holds at most the limit and the headroom of its
// own. Neither limit is set above a hard limit already in force (ulimit -v, say). Returns
// an empty text, or why the limits could not be set.
std::string apply_memory_limit(std::uint64_t bytes, std::uint64_t uncounted = 0);

// The limit set by apply_memory_limit, if any.
std::optional<std::uint64_t> applied_memory_limit();

// When apply_memory_limit set a limit that the process already exceeds (what it holds
// from before, an instance built before the fork, is alone beyond it): the bytes that
// the limit counts of it. Nothing otherwise.
std::optional<std::uint64_t> memory_limit_already_reached();

// Takes the limit; returns the message of a run that reached it.
std::string memory_limit_message(std::uint64_t bytes);

} // namespace vek::host
