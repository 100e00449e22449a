// The tool's allocator: every size class gives aligned blocks that do not overlap and
// are reused after release, and a resize keeps the contents whichever classes it crosses.
#include "runtime/host_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

struct Request {
    std::uint64_t size;
    std::uint64_t align;
};

// Sizes on either side of each slot class and of malloc.
constexpr Request requests[] = {{1, 1},  {8, 8},   {9, 1},  {12, 4}, {12, 2},  {12, 1},   {13, 1},
                                {16, 4}, {16, 16}, {17, 1}, {24, 8}, {32, 32}, {4096, 64}};

// Fills the block with a pattern of its own.
void fill(void* p, std::uint64_t size, unsigned tag) {
    std::memset(p, static_cast<int>(tag & 0xff), size);
}

bool holds(const void* p, std::uint64_t size, unsigned tag) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::uint64_t i = 0; i < size; ++i) {
        if (b[i] != (tag & 0xff)) {
            return false;
        }
    }
    return true;
}

TEST(HostAllocator, BlocksOfEveryClassAreAlignedApartAndReused) {
    for (const Request& r : requests) {
        SCOPED_TRACE(std::to_string(r.size) + " bytes aligned to " + std::to_string(r.align));
        std::vector<void*> blocks;
        for (unsigned i = 0; i < 200000; ++i) { // past one chunk of slots
            void* p = vek::host_allocate(r.size, r.align);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % r.align, 0u);
            fill(p, r.size, i);
            blocks.push_back(p);
        }
        for (unsigned i = 0; i < blocks.size(); ++i) {
            ASSERT_TRUE(holds(blocks[i], r.size, i)) << "block " << i << " was overwritten";
        }
        const std::set<void*> released(blocks.begin(), blocks.end());
        for (void* p : blocks) {
            vek::host_release(p, r.size, r.align);
        }
        if (r.size <= 16) {
            // Small blocks come back from the free list, not from fresh memory.
            void* again = vek::host_allocate(r.size, r.align);
            EXPECT_EQ(released.count(again), 1u);
            vek::host_release(again, r.size, r.align);
        }
    }
}

TEST(HostAllocator, AResizeKeepsTheContentsAcrossClasses) {
    constexpr Request resizes[] = {{12, 16}, {16, 12}, {12, 8}, {8, 12},
                                   {12, 24}, {24, 12}, {9, 12}, {12, 4096}};
    for (const Request& r : resizes) {
        const std::uint64_t from = r.size, to = r.align; // (old size, new size), align 4
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + " bytes");
        // Neighbours on both sides, so that a block resized in place beyond its slot shows.
        void* before = vek::host_allocate(from, 4);
        void* p = vek::host_allocate(from, 4);
        void* after = vek::host_allocate(from, 4);
        fill(before, from, 1);
        fill(p, from, 2);
        fill(after, from, 3);
        p = vek::host_reallocate(p, from, 4, to);
        fill(static_cast<char*>(p) + std::min(from, to), to - std::min(from, to), 2);
        EXPECT_TRUE(holds(p, to, 2));
        EXPECT_TRUE(holds(before, from, 1));
        EXPECT_TRUE(holds(after, from, 3));
        vek::host_release(before, from, 4);
        vek::host_release(p, to, 4);
        vek::host_release(after, from, 4);
    }
}

} // namespace
