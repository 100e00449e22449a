// The calling-context tree of a profiling build: each profiled function calls
// __vek_profile_enter on entry, which finds (or makes) the node of its context and counts
// the call; the function then counts its charge sites in that node, and stores the node
// in the thread-local caller word before each call it makes, so that a callee knows its
// parent. Compiled without the accounting pass: nothing here is charged.
//
// Nodes are taken from the area the host maps (runtime/profile_area.hpp) with atomic
// operations, so that threads may share it. Each thread's calling contexts are its own
// nodes (its roots are marked with it), so that the counters are plain words that only
// that thread writes, and the counts are exact however many threads run.
#include "runtime/profile_area.hpp"

#include <sys/single_threaded.h>

using vek::profile::AreaHeader;
using vek::profile::ContextNode;
using vek::profile::FunctionRecord;

extern "C" {

// Set by the host before the solve starts; null leaves every count in the fallback nodes.
__attribute__((visibility("default"), aligned(8))) AreaHeader* __vek_profile_area = nullptr;

__attribute__((tls_model("initial-exec"),
               aligned(8))) constinit thread_local ContextNode* __vek_profile_caller = nullptr;

} // extern "C"

namespace {

// Its address names the thread (while it lives; a later thread may take it over, with the
// tree of the thread that ended).
constinit thread_local char thread_tag = 0;

// Takes a function's record; counts a call in its fallback node and returns it.
ContextNode* fallback(FunctionRecord* function) {
    ContextNode* node = function->fallback;
    __atomic_fetch_add(&node->calls, 1, __ATOMIC_RELAXED);
    return node;
}

// Takes the area and a function; returns a zeroed node for it, or null when the area is full.
ContextNode* new_node(AreaHeader* area, FunctionRecord* function, ContextNode* parent,
                      const void* owner) {
    const std::uint64_t bytes = (vek::names::profile_node_header_words +
                                 (function->site_count > 0 ? function->site_count : 1)) *
                                sizeof(std::uint64_t);
    const std::uint64_t at = __atomic_fetch_add(&area->used, bytes, __ATOMIC_RELAXED);
    if (at + bytes > area->capacity || at + bytes < at) {
        __atomic_fetch_add(&area->lost_contexts, 1, __ATOMIC_RELAXED);
        return nullptr;
    }
    // The area is zero where it was never used (the host clears what a solve used).
    auto* node = reinterpret_cast<ContextNode*>(reinterpret_cast<char*>(area) + at);
    node->function = function;
    node->parent = parent;
    node->owner = owner;
    return node;
}

} // namespace

extern "C" {

// Takes the record of the function being entered; returns its node in the calling context
// that the thread-local caller word names (a root when it names none), made on first use.
__attribute__((visibility("hidden"))) ContextNode* __vek_profile_enter(FunctionRecord* function) {
    AreaHeader* const area = __vek_profile_area;
    if (area == nullptr) {
        return fallback(function);
    }
    ContextNode* parent = __vek_profile_caller;
    if (parent != nullptr && parent->function == nullptr) {
        parent = nullptr; // a caller whose context was lost: counted from a root
    }
    const bool alone = __libc_single_threaded != 0;
    if (alone && function->cached_node != nullptr && function->cached_parent == parent) {
        ++function->cached_node->calls;
        return function->cached_node;
    }
    // Below a root, every node is this thread's own; the roots are marked.
    const void* const owner = parent != nullptr ? nullptr : &thread_tag;
    ContextNode** const head = parent != nullptr ? &parent->first_child : &area->roots;
    ContextNode* node = __atomic_load_n(head, __ATOMIC_ACQUIRE);
    while (node != nullptr && (node->function != function || node->owner != owner)) {
        node = node->next_sibling;
    }
    if (node == nullptr) {
        node = new_node(area, function, parent, owner);
        if (node == nullptr) {
            return fallback(function);
        }
        // Pushed on the list's head: only the roots' list is shared between threads.
        ContextNode* first = __atomic_load_n(head, __ATOMIC_RELAXED);
        do {
            node->next_sibling = first;
        } while (!__atomic_compare_exchange_n(head, &first, node, true, __ATOMIC_RELEASE,
                                              __ATOMIC_RELAXED));
    }
    // Once a second thread exists the cache is never read again (the C library's flag
    // never turns back), so it is left as it is.
    if (alone) {
        function->cached_parent = parent;
        function->cached_node = node;
    }
    ++node->calls;
    return node;
}

// Called by the accounting runtime of a profiling build when the budget ran out, before
// the process exits: notes the budget word, so that the host can tell the fuel charged.
__attribute__((visibility("hidden"))) void __vek_profile_exhausted(std::int64_t remaining) {
    AreaHeader* const area = __vek_profile_area;
    if (area != nullptr) {
        area->remaining_at_exhaustion = remaining;
        __atomic_store_n(&area->exhausted, 1, __ATOMIC_RELEASE);
    }
}

} // extern "C"
