// The layout of a profiling build's counters: the records the accounting pass emits for
// each function it profiles, the calling-context nodes that hold the counters, and the
// area that holds the nodes, which the host maps shared before it starts a solve so that
// the counters survive however the solve ends (fuel exhaustion included).
//
// A profiling build is the instrumented plug-in with, added after its charges are placed,
// one counter per charge site and calling context: a charge site is a block that adds
// fuel to the running charge (or a loop exit that takes some back), and its fuel times
// its count is the fuel it charged. The sites of a function, summed over its contexts,
// are exactly what the function charged; the counters themselves charge nothing.
//
// Every field is a 64-bit word or a pointer, in this order, since the pass writes the
// records as LLVM constants of the same shape (runtime/pass/profile_counters.cpp).
#pragma once

#include "entry/include/boundary/names.hpp"

#include <cstdint>

namespace vek::profile {

// One source line's share of a charge site's fuel (negative for a loop exit's take-back).
struct LineCharge {
    const char* file; // "" without debug information
    std::uint64_t line;
    std::int64_t fuel;
};

// One charge site: the fuel it adds each time it runs, and its lines, whose fuel sums to it.
struct SiteRecord {
    std::int64_t fuel;
    std::uint64_t first_line; // index in FunctionRecord::lines
    std::uint64_t line_count;
};

struct ContextNode;

// One profiled function, emitted by the pass as writable data of the plug-in.
struct FunctionRecord {
    const char* name; // the linkage name
    const char* file; // where it is defined; "" without debug information
    std::uint64_t line;
    std::uint64_t site_count;
    const SiteRecord* sites;
    const LineCharge* lines;
    // A node of the function's own, with site_count counters, used when there is no area
    // or it is full; its function is null and nothing reads its counts.
    ContextNode* fallback;
    // The node last entered and its parent, while the process has one thread.
    ContextNode* cached_parent;
    ContextNode* cached_node;
};

// One calling context: a function as called along one path of calls from a root.
//
// Each thread has roots of its own, and so a tree of its own whose counters no other
// thread writes: the counts are exact however many threads the plug-in runs. The roots of
// every thread share one list, each marked with the thread that owns it.
struct ContextNode {
    FunctionRecord* function; // null for a fallback node
    ContextNode* parent;      // null for a root
    ContextNode* first_child;
    ContextNode* next_sibling;
    const void* owner; // for a root: the thread whose tree it starts
    std::uint64_t calls;
    std::uint64_t counts[1]; // site_count counters in fact
};

static_assert(sizeof(ContextNode) == (names::profile_node_header_words + 1) * 8,
              "the pass indexes a node's counters from its start");

// The start of the shared area; the nodes follow it.
struct AreaHeader {
    std::uint64_t magic;
    std::uint64_t capacity;      // bytes, the header included
    std::uint64_t used;          // bytes, the header included
    std::uint64_t lost_contexts; // contexts that did not fit: the profile is incomplete
    ContextNode* roots;
    // Set at fuel exhaustion, before the process exits: the budget word after the last
    // subtraction (negative), and the amount that the last flush subtracted.
    std::uint64_t exhausted;
    std::int64_t remaining_at_exhaustion;
};

inline constexpr std::uint64_t area_magic = 0x656c69666f72706bULL;

} // namespace vek::profile
