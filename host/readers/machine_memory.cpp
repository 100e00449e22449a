/*
 * Multiplies two sysconf answers, page count and page size; a failed query (-1) or a zero gives
 * nothing, and a product beyond 64 bits saturates at UINT64_MAX.
 */
#include "host/readers/machine_memory.hpp"

#include <unistd.h>

namespace vek::host {

std::optional<std::uint64_t> machine_memory_bytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page_size <= 0) {
        return std::nullopt;
    }
    const auto count = static_cast<std::uint64_t>(pages);
    const auto size = static_cast<std::uint64_t>(page_size);
    return count > UINT64_MAX / size ? UINT64_MAX : count * size;
}

} // namespace vek::host
