// The accounting pass: fuel, signature and memory accounting for every function.
#pragma once

#include <llvm/IR/Module.h>
#include <llvm/IR/PassManager.h>

namespace vek::pass {

// Takes a module; instruments every function defined in it (see instrument.cpp) and
// verifies each instrumented function. A module that was already instrumented is left
// as it is. Without loop folds (loop_folds.hpp) every loop trip updates the running
// charges block by block: the same totals wherever they are written, which the pass's
// tests compare.
// With `profile`, a profiling build: the same charges, with the counters of
// profile_counters.hpp added after them.
struct AccountingPass : llvm::PassInfoMixin<AccountingPass> {
    explicit AccountingPass(bool loop_folds = true, bool profile = false)
        : loop_folds_(loop_folds), profile_(profile) {}
    llvm::PreservedAnalyses run(llvm::Module& module, llvm::ModuleAnalysisManager& analyses);
    // Runs on optnone (-O0) functions as well.
    static bool isRequired() { return true; }

private:
    bool loop_folds_;
    bool profile_;
};

} // namespace vek::pass
