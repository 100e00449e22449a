// Mappings aligned to a transparent huge page, for the tool's large arrays and its
// instance arenas: the search and the verification read these arrays at random, and with
// 4 KiB pages most of those reads would also miss the TLB.
#pragma once

#include <cstdint>

namespace vek::host {

inline constexpr std::uint64_t huge_page = std::uint64_t{1} << 21;

// Takes a request's size and alignment; returns whether it gets a huge-page-aligned
// mapping of its own (one that a reallocation can move without copying).
inline bool takes_own_huge_mapping(std::uint64_t size, std::uint64_t align) {
    return size >= huge_page && align <= huge_page;
}

// The system's page size, read once.
std::uint64_t page_size();

// Takes a length > 0, a multiple of page_size(); returns a fresh zero-filled
// mapping of that length, huge_page-aligned and marked for huge pages (where they are
// off, the marking does nothing), or nullptr when the system refuses it.
void* map_huge_aligned(std::uint64_t length);

} // namespace vek::host
