// The accounting pass: fuel, signature and memory accounting for every function.
#pragma once

#include <llvm/IR/Module.h>
#include <llvm/IR/PassManager.h>

namespace vek::pass {

// Takes a module; instruments every function defined in it (see instrument.cpp) and
// verifies each instrumented function. A module that was already instrumented is left
// as it is.
struct AccountingPass : llvm::PassInfoMixin<AccountingPass> {
    llvm::PreservedAnalyses run(llvm::Module& module, llvm::ModuleAnalysisManager& analyses);
    // Runs on optnone (-O0) functions as well.
    static bool isRequired() { return true; }
};

} // namespace vek::pass
