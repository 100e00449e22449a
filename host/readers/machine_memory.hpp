// The machine's physical memory, the one reading of it that every room asks.
#pragma once

#include <cstdint>
#include <optional>

namespace vek::host {

// The machine's physical memory in bytes, or nothing when the system does not say (then
// nothing is refused or limited for the machine's sake).
std::optional<std::uint64_t> machine_memory_bytes();

} // namespace vek::host
