// A host allocator for tests that tracks every live block.
//
// Every release must name the exact size and alignment of a live block; a zero-byte
// request, an unknown address or a mismatched size is recorded as a violation. A test can
// make the allocator refuse requests, and its error handler unwinds with
// AllocationRefused so that refusals can be observed from the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek::test {

struct AllocationRefused {
    std::uint64_t size;
    std::uint64_t align;
};

struct AllocatorReport {
    std::uint64_t live_blocks = 0;
    std::uint64_t live_bytes = 0;
    std::uint64_t requests = 0; // allocations and reallocations that reached the host
    std::uint64_t releases = 0;
    std::vector<std::string> violations;
};

// Forgets every block and counter (live blocks are leaked, not released).
void reset_tracking();

// The current counts and every violation seen since the last reset.
AllocatorReport tracking_report();

// Makes the n-th request from now on (0 = the next one), and every later one, return
// null; refuse_from(UINT64_MAX) turns refusals off again.
void refuse_from(std::uint64_t n);

// Makes only the n-th request from now on return null; the ones after it succeed again,
// as with a host whose memory was short for a moment.
void refuse_only(std::uint64_t n);

// From now on (until called with false), places every new block against an inaccessible
// page, as far as its alignment allows, so that a read or write past the block's end
// faults at once instead of landing in some other block. Each block then costs its own
// mapping: meant for the search tests, whose blocks are few and large.
void guard_block_ends(bool on);

// Records a block that the test itself made for the plug-in to release (such as a
// hyperparameters text), with storage from the tracking allocator.
char* make_host_text(const std::string& text, std::uint64_t capacity);

} // namespace vek::test
