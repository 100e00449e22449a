// The module's references to the accounting runtime: its words and its flush.
#pragma once

#include "runtime/pass/memory_accounting.hpp"

#include <llvm/IR/Function.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/Module.h>

namespace vek::pass {

// The module's references to the runtime words and the flush.
struct Runtime {
    llvm::GlobalVariable* fuel_used;
    llvm::GlobalVariable* pending_signature;
    llvm::Function* commit;
    MemoryCounters memory;
};

// Takes a module; returns its references to the runtime, declaring each word and
// __commit_tls where the module lacks it. The thread-local fuel and signature words and
// a declared __commit_tls are hidden (bound inside the library); the memory counters keep
// default visibility, since the host reads them. __commit_tls is marked nounwind.
Runtime declare_runtime(llvm::Module& module);

} // namespace vek::pass
