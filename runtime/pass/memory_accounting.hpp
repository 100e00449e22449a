// The memory-counter updates placed around each call of the host allocator.
#pragma once

#include "runtime/pass/weights.hpp"

#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/InstrTypes.h>

namespace vek::pass {

// The three exported memory counters of the module's library.
struct MemoryCounters {
    llvm::GlobalVariable* current;
    llvm::GlobalVariable* total;
    llvm::GlobalVariable* peak;
};

// Takes an allocator call and its kind (allocate, allocate_zeroed, reallocate or
// release); inserts, immediately before the call, the relaxed atomic sequence for it:
//   allocation of s:      P = add(current, s); add(total, s); max(peak, P)
//   reallocation m -> n:  d = n - m; P = add(current, d); add(total, d > 0 ? d : 0);
//                         max(peak, P)
//   release of s:         add(current, -s)
// The inserted code is straight-line, so it adds no blocks and is never charged.
void insert_memory_accounting(llvm::CallBase& call, AllocatorCall kind,
                              const MemoryCounters& counters);

} // namespace vek::pass
