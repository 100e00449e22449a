// Registration of the accounting pass with the new pass manager.
//
// clang -fpass-plugin=<this library> runs the pass at the optimiser's last extension
// point, which exists at every optimisation level (-O0 included) and comes after
// inlining, so small inlined helpers add no flushes to the loops that use them.
// `opt -load-pass-plugin=<this library> -passes=vek-accounting` runs it on its own, and
// `-passes='vek-accounting<no-loop-folds>'` without its loop folds, as a reference, and
// `-passes='vek-accounting<profile>'` as a profiling build (runtime/profile_area.hpp).
#include "runtime/pass/instrument.hpp"

#include <llvm/Passes/PassBuilder.h>
#include <llvm/Passes/PassPlugin.h>

namespace {

// The profiling pass module (vek_accounting_profile_pass) is this file compiled with
// VEK_PASS_PROFILE: what clang runs through -fpass-plugin= is then the profiling build.
#if defined(VEK_PASS_PROFILE)
constexpr bool profiling_build = true;
#else
constexpr bool profiling_build = false;
#endif

} // namespace

extern "C" LLVM_ATTRIBUTE_WEAK __attribute__((visibility("default"))) llvm::PassPluginLibraryInfo
llvmGetPassPluginInfo() {
    return {LLVM_PLUGIN_API_VERSION, "vek-accounting", "1", [](llvm::PassBuilder& builder) {
                builder.registerOptimizerLastEPCallback(
                    [](llvm::ModulePassManager& passes, llvm::OptimizationLevel) {
                        passes.addPass(vek::pass::AccountingPass(true, profiling_build));
                    });
                builder.registerPipelineParsingCallback(
                    [](llvm::StringRef name, llvm::ModulePassManager& passes,
                       llvm::ArrayRef<llvm::PassBuilder::PipelineElement>) {
                        if (name == "vek-accounting") {
                            passes.addPass(vek::pass::AccountingPass());
                            return true;
                        }
                        if (name == "vek-accounting<no-loop-folds>") {
                            passes.addPass(vek::pass::AccountingPass(false));
                            return true;
                        }
                        if (name == "vek-accounting<profile>") {
                            passes.addPass(vek::pass::AccountingPass(true, true));
                            return true;
                        }
                        return false;
                    });
            }};
}
