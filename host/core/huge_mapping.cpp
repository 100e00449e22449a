/*
 * Gets huge-page alignment out of mmap, which promises only page alignment, by trimming a larger
 * private mapping down to its aligned part.
 */
#include "host/core/huge_mapping.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cstdint>

namespace vek::host {

std::uint64_t page_size() {
    static const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// Maps one huge page more than needed and unmaps the unaligned head and the tail.
void* map_huge_aligned(std::uint64_t length) {
    assert(length > 0 && length % page_size() == 0);
    // An unsigned sum that wraps comes out below length, so such a request is refused before mmap
    // sees a small size.
    if (length + huge_page < length) {
        return nullptr;
    }
    void* raw = mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // With start at 3 MiB, aligned is 4 MiB: 1 MiB is cut in front and the other 1 MiB behind.
    const std::uintptr_t aligned = (start + huge_page - 1) / huge_page * huge_page;
    if (aligned > start) {
        munmap(raw, aligned - start);
    }
    const std::uintptr_t tail = aligned + length;
    if (start + length + huge_page > tail) {
        munmap(reinterpret_cast<void*>(tail), start + length + huge_page - tail);
    }
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, length, MADV_HUGEPAGE);
    return p;
}

} // namespace vek::host
