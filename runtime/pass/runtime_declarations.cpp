#include "runtime/pass/runtime_declarations.hpp"

#include "entry/include/boundary/names.hpp"

#include <llvm/IR/DerivedTypes.h>

namespace vek::pass {
namespace {

// Takes a name; returns the module's 64-bit word of that name, declaring it when absent.
// Thread-local words use the initial-exec model. Hidden words are bound inside the
// library; exported ones keep default visibility (a hidden reference would hide the
// definition from the host).
llvm::GlobalVariable* runtime_word(llvm::Module& module, llvm::StringRef name,
                                   bool thread_local_word, bool hidden) {
    if (llvm::GlobalVariable* existing = module.getGlobalVariable(name, true)) {
        return existing;
    }
    auto* word = new llvm::GlobalVariable(module, llvm::Type::getInt64Ty(module.getContext()),
                                          false, llvm::GlobalValue::ExternalLinkage, nullptr, name);
    word->setAlignment(llvm::Align(8));
    if (thread_local_word) {
        word->setThreadLocalMode(llvm::GlobalValue::InitialExecTLSModel);
    }
    if (hidden) {
        word->setVisibility(llvm::GlobalValue::HiddenVisibility);
        word->setDSOLocal(true);
    }
    return word;
}

} // namespace

Runtime declare_runtime(llvm::Module& module) {
    llvm::LLVMContext& context = module.getContext();
    llvm::Function* commit = module.getFunction(names::commit_tls);
    if (commit == nullptr) {
        commit =
            llvm::Function::Create(llvm::FunctionType::get(llvm::Type::getVoidTy(context), false),
                                   llvm::GlobalValue::ExternalLinkage, names::commit_tls, module);
    }
    if (commit->isDeclaration()) {
        commit->setVisibility(llvm::GlobalValue::HiddenVisibility);
        commit->setDSOLocal(true);
    }
    commit->addFnAttr(llvm::Attribute::NoUnwind);
    return Runtime{
        runtime_word(module, names::thread_local_fuel_used, true, true),
        runtime_word(module, names::thread_local_runtime_signature, true, true),
        commit,
        MemoryCounters{runtime_word(module, names::curr_memory_usage, false, false),
                       runtime_word(module, names::total_memory_usage, false, false),
                       runtime_word(module, names::max_memory_usage, false, false)},
    };
}

} // namespace vek::pass
