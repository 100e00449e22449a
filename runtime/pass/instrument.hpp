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
struct AccountingPass : llvm::PassInfoMixin<AccountingPass> {
    explicit AccountingPass(bool loop_folds = true) : loop_folds_(loop_folds) {}
    llvm::PreservedAnalyses run(llvm::Module& module, llvm::ModuleAnalysisManager& analyses);
    // Runs on optnone (-O0) functions as well.
    static bool isRequired() { return true; }

private:
    bool loop_folds_;
};

} // namespace vek::pass
