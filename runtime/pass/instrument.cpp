// What the accounting pass inserts into each function.
//
// 1. Every block's cost and constant are computed first, on the function as the optimiser
//    left it, so nothing the pass inserts is ever charged.
// 2. The running charges live in two local slots (promoted to registers at the end).
//    Each block of positive cost adds its cost and XORs its constant into them at its
//    start, before any other operation of the block.
//    Because the fold is a sum and a XOR, only how often each block ran between two
//    writes of the slots (step 3) shows in the counters. So a block B whose charge can
//    move is charged by a dominator A instead: A adds cost_A + cost_B and XORs
//    constant_A ^ constant_B, and B charges nothing. B moves into A when A dominates B,
//    B post-dominates A, both have the same innermost loop, and every path from A's start
//    up to B stays in that loop, does not return to A, and has no write of the slots
//    (no call other than an intrinsic, no inline assembly, no allocator call with its
//    memory accounting, no return, resume, unreachable, invoke, callbr or indirect
//    branch); then A and B run equally often between any two writes, and every written
//    total is what per-block charging gives. Each block goes to its highest such A,
//    transitively (charge_merging.hpp). A diamond's join is charged by its fork, a
//    loop's latch by its header; functions with irreducible control flow keep one
//    charge per block.
//    Innermost loops without calls then fold their charges (loop_folds.hpp): the blocks
//    that run once per trip are charged together by the header, exit edges take back
//    what the last trip did not run, and the signature's update moves to the loop's
//    entry and exits, which XOR by a bit of the running fuel that every trip flips.
// 3. The slots are written into the thread-local counters (add, XOR) and cleared only
//    where control leaves the function's own code: before every call and invoke that is
//    not an intrinsic or inline assembly, before `resume`, and before the flush. Between
//    such points the charges stay in registers, so a loop without calls costs at most an
//    add and a XOR on registers per charged block.
// 4. All normal returns are merged into one block, which writes the slots and calls
//    __commit_tls before returning the merged result. Unwinding paths get no flush, and
//    a function without a normal return gets none.
// 5. Calls of the host allocator get the memory accounting sequence immediately before
//    them.
// 6. Attributes that claim no memory effects (or no synchronisation, or a guaranteed
//    return) are removed from instrumented functions, from every declaration and from
//    every non-intrinsic call site: the code now writes thread-local storage and may end
//    the process.
// 7. The slots are promoted to registers; writes of a running charge known to be 0 are
//    removed; the function is verified.
// 8. The 64-bit constants that the running signature's updates XOR (not the flushes) are
//    read from a table of the function's own: x86-64 has no XOR with a 64-bit immediate,
//    so each update would take a 10-byte move into a register and then the XOR, where a
//    XOR with a memory operand is one instruction, and a hot path's table stays in the
//    level-1 cache. The values, and so every signature, are unchanged.
//
// With -debug-only=vek-accounting (in an LLVM built with assertions) the pass prints each
// function it instruments, the blocks it charges and the places of the flushes it keeps;
// -stats counts the same (blocks charged, flushes placed, allocator calls wrapped).
//
// Not instrumented: __commit_tls and __check_fuel, the functions of the constructor and
// destructor tables and the compiler's static-initialisation helpers (the library must
// not change a counter when it is loaded), naked functions.
#include "runtime/pass/instrument.hpp"

#include "runtime/pass/block_constants.hpp"
#include "runtime/pass/charge_merging.hpp"
#include "runtime/pass/loop_folds.hpp"
#include "runtime/pass/memory_accounting.hpp"
#include "runtime/pass/weights.hpp"

#include "entry/include/boundary/names.hpp"

#include <llvm/ADT/DenseMap.h>
#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/ADT/SmallVector.h>
#include <llvm/ADT/Statistic.h>
#include <llvm/Analysis/InstructionSimplify.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/IRBuilder.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/ValueHandle.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/Debug.h>
#include <llvm/Support/ErrorHandling.h>
#include <llvm/Support/Format.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Transforms/Utils/Local.h>
#include <llvm/Transforms/Utils/PromoteMemToReg.h>

#include <vector>

#define DEBUG_TYPE "vek-accounting"

STATISTIC(blocks_charged, "Blocks charged");
STATISTIC(blocks_merged, "Blocks whose charge moved into a dominator");
STATISTIC(edge_folds, "Loop entries and exits that restore folded charges");
STATISTIC(flushes_placed, "Flushes placed");
STATISTIC(allocator_calls_wrapped, "Allocator calls wrapped");

namespace vek::pass {
namespace {

// The module's references to the runtime words and the flush.
struct Runtime {
    llvm::GlobalVariable* fuel_used;
    llvm::GlobalVariable* pending_signature;
    llvm::Function* commit;
    MemoryCounters memory;
};

constexpr llvm::Attribute::AttrKind false_claims[] = {
    llvm::Attribute::ReadNone,
    llvm::Attribute::ReadOnly,
    llvm::Attribute::WriteOnly,
    llvm::Attribute::ArgMemOnly,
    llvm::Attribute::InaccessibleMemOnly,
    llvm::Attribute::InaccessibleMemOrArgMemOnly,
    llvm::Attribute::WillReturn,
    llvm::Attribute::NoSync,
    llvm::Attribute::NoFree,
    llvm::Attribute::Speculatable,
};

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

// The functions named by the constructor and destructor tables.
llvm::SmallPtrSet<const llvm::Function*, 8> table_functions(const llvm::Module& module) {
    llvm::SmallPtrSet<const llvm::Function*, 8> found;
    for (const char* table : {"llvm.global_ctors", "llvm.global_dtors"}) {
        const llvm::GlobalVariable* variable = module.getGlobalVariable(table);
        if (variable == nullptr || !variable->hasInitializer()) {
            continue;
        }
        const auto* entries = llvm::dyn_cast<llvm::ConstantArray>(variable->getInitializer());
        if (entries == nullptr) {
            continue;
        }
        for (const llvm::Use& entry : entries->operands()) {
            const auto* record = llvm::dyn_cast<llvm::ConstantStruct>(entry.get());
            if (record != nullptr && record->getNumOperands() >= 2) {
                if (const auto* function = llvm::dyn_cast<llvm::Function>(
                        record->getOperand(1)->stripPointerCasts())) {
                    found.insert(function);
                }
            }
        }
    }
    return found;
}

bool left_uninstrumented(const llvm::Function& function,
                         const llvm::SmallPtrSet<const llvm::Function*, 8>& tables) {
    if (function.isDeclaration() || function.hasAvailableExternallyLinkage() ||
        function.hasFnAttribute(llvm::Attribute::Naked) || tables.contains(&function)) {
        return true;
    }
    const llvm::StringRef name = function.getName();
    return name == names::commit_tls || name == names::check_fuel ||
           name.startswith("__cxx_global_var_init") || name.startswith("_GLOBAL__sub_I_") ||
           name.startswith("__cxx_global_array_dtor");
}

void remove_false_claims(llvm::Function& function) {
    for (const llvm::Attribute::AttrKind kind : false_claims) {
        function.removeFnAttr(kind);
    }
}

void remove_false_claims(llvm::CallBase& call) {
    for (const llvm::Attribute::AttrKind kind : false_claims) {
        call.removeFnAttr(kind);
    }
}

// One write of the running charges into the thread-local counters; `fuel` is the add of
// the fuel slot's value to the loaded counter, `signature` the XOR for the signature, and
// `point` the instruction that the write precedes.
struct FlushSite {
    llvm::BinaryOperator* fuel;
    llvm::BinaryOperator* signature;
    llvm::Instruction* point;
};

class FunctionInstrumenter {
public:
    FunctionInstrumenter(llvm::Function& function, const Runtime& runtime, bool loop_folds)
        : function_(function), runtime_(runtime), loop_folds_(loop_folds),
          layout_(function.getParent()->getDataLayout()),
          word_(llvm::Type::getInt64Ty(function.getContext())) {}

    // Instruments the function (see the file comment).
    void run() {
        std::vector<BlockCharge> charges;
        std::vector<llvm::CallBase*> calls;
        std::vector<std::pair<llvm::CallBase*, AllocatorCall>> allocator_calls;
        std::vector<llvm::Instruction*> resumes;
        std::vector<llvm::ReturnInst*> returns;
        // The function as the optimiser left it, before anything is inserted: the merging
        // and the loop folds both read its dominators and loops, and both need natural
        // loops (see charge_merging.hpp).
        llvm::DominatorTree dominators(function_);
        const llvm::LoopInfo loops(dominators);
        const bool reducible_flow = reducible(function_, loops);
        const auto carriers = reducible_flow
                                  ? charge_carriers(function_, dominators, loops)
                                  : llvm::DenseMap<const llvm::BasicBlock*, llvm::BasicBlock*>();
        llvm::DenseMap<const llvm::BasicBlock*, std::size_t> charge_of;
        std::uint64_t index = 0;
        for (llvm::BasicBlock& block : function_) {
            const std::uint64_t cost = block_cost(block, layout_);
            if (cost > 0) {
                const std::uint64_t constant = block_constant(function_.getName(), index);
                const auto carrier = carriers.find(&block);
                llvm::BasicBlock* charged = carrier != carriers.end() ? carrier->second : &block;
                if (charged != &block) {
                    LLVM_DEBUG(llvm::dbgs() << "  merge block ";
                               block.printAsOperand(llvm::dbgs(), false); llvm::dbgs() << " into ";
                               charged->printAsOperand(llvm::dbgs(), false); llvm::dbgs() << "\n");
                    ++blocks_merged;
                }
                const auto [place, added] = charge_of.try_emplace(charged, charges.size());
                if (added) {
                    charges.push_back({charged, 0, 0});
                }
                charges[place->second].cost += cost;
                charges[place->second].constant ^= constant;
            }
            ++index;
            for (llvm::Instruction& instruction : block) {
                if (auto* call = llvm::dyn_cast<llvm::CallBase>(&instruction)) {
                    if (leaves_own_code(*call)) {
                        calls.push_back(call);
                    }
                    const AllocatorCall kind = allocator_call(*call);
                    if (kind != AllocatorCall::none && kind != AllocatorCall::error_handler) {
                        allocator_calls.emplace_back(call, kind);
                    }
                } else if (llvm::isa<llvm::ResumeInst>(instruction)) {
                    resumes.push_back(&instruction);
                } else if (auto* ret = llvm::dyn_cast<llvm::ReturnInst>(&instruction)) {
                    // A musttail call must stay right before its return: the callee's
                    // flush serves the caller, which flushes before the call.
                    if (block.getTerminatingMustTailCall() == nullptr) {
                        returns.push_back(ret);
                    }
                }
            }
        }

        // After the costs: the blocks it adds on loop edges are not charged.
        const std::vector<EdgeFold> folds =
            loop_folds_ && reducible_flow ? fold_loop_charges(function_, dominators, loops, charges)
                                          : std::vector<EdgeFold>();

        LLVM_DEBUG(llvm::dbgs() << "vek-accounting: instrumenting " << function_.getName() << "\n");
        create_slots();
        for (const BlockCharge& charge : charges) {
            LLVM_DEBUG(llvm::dbgs() << "  charge block ";
                       charge.block->printAsOperand(llvm::dbgs(), false);
                       llvm::dbgs() << ": cost " << charge.cost << ", constant "
                                    << llvm::format_hex(charge.constant, 18) << "\n");
            add_charge(*charge.block, charge.cost, charge.constant);
        }
        blocks_charged += charges.size();
        for (const EdgeFold& fold : folds) {
            add_edge_fold(fold);
        }
        edge_folds += folds.size();
        for (llvm::CallBase* call : calls) {
            flush_before(call);
        }
        for (llvm::Instruction* resume : resumes) {
            flush_before(resume);
        }
        for (auto [call, kind] : allocator_calls) {
            insert_memory_accounting(*call, kind, runtime_.memory);
        }
        allocator_calls_wrapped += allocator_calls.size();
        if (!returns.empty()) {
            llvm::ReturnInst* ret = merge_returns(returns);
            flush_before(ret);
            llvm::CallInst::Create(runtime_.commit, "", ret)->setDebugLoc(ret->getDebugLoc());
        }

        remove_false_claims(function_);
        for (llvm::BasicBlock& block : function_) {
            for (llvm::Instruction& instruction : block) {
                auto* call = llvm::dyn_cast<llvm::CallBase>(&instruction);
                if (call != nullptr && !llvm::isa<llvm::IntrinsicInst>(call)) {
                    remove_false_claims(*call);
                }
            }
        }

        promote_and_tidy();
    }

private:
    void create_slots() {
        llvm::BasicBlock& entry = function_.getEntryBlock();
        llvm::IRBuilder<> builder(&entry, entry.getFirstInsertionPt());
        fuel_slot_ = builder.CreateAlloca(word_, nullptr, "vek.fuel");
        signature_slot_ = builder.CreateAlloca(word_, nullptr, "vek.signature");
        builder.CreateStore(builder.getInt64(0), fuel_slot_);
        entry_charge_point_ =
            builder.CreateStore(builder.getInt64(0), signature_slot_)->getNextNode();
    }

    void add_charge(llvm::BasicBlock& block, std::uint64_t cost, std::uint64_t constant) {
        llvm::Instruction* point = &block == &function_.getEntryBlock()
                                       ? entry_charge_point_
                                       : &*block.getFirstInsertionPt();
        llvm::IRBuilder<> builder(point);
        llvm::Value* fuel = builder.CreateAdd(builder.CreateLoad(word_, fuel_slot_),
                                              builder.getInt64(cost), "vek.fuel.charge");
        builder.CreateStore(fuel, fuel_slot_);
        llvm::Value* signature =
            builder.CreateXor(builder.CreateLoad(word_, signature_slot_),
                              builder.getInt64(constant), "vek.signature.charge");
        builder.CreateStore(signature, signature_slot_);
        created_.emplace_back(fuel);
        created_.emplace_back(signature);
    }

    // Emits a loop edge's fold (loop_folds.hpp) before its block's branch.
    void add_edge_fold(const EdgeFold& fold) {
        llvm::IRBuilder<> builder(fold.block->getTerminator());
        // Every value is recorded, so that those known at build time fold away.
        const auto made = [this](llvm::Value* value) {
            created_.emplace_back(value);
            return value;
        };
        if (fold.parity_constant != 0) {
            llvm::Value* bit = made(builder.CreateAnd(
                made(builder.CreateLShr(made(builder.CreateLoad(word_, fuel_slot_)),
                                        fold.parity_bit)),
                builder.getInt64(1), "vek.fuel.parity"));
            llvm::Value* trace =
                made(builder.CreateSelect(made(builder.CreateICmpNE(bit, builder.getInt64(0))),
                                          builder.getInt64(fold.parity_constant),
                                          builder.getInt64(0), "vek.signature.trace"));
            builder.CreateStore(
                made(builder.CreateXor(made(builder.CreateLoad(word_, signature_slot_)), trace,
                                       "vek.signature.fold")),
                signature_slot_);
        }
        if (fold.fuel_back != 0 || fold.constant_back != 0) {
            builder.CreateStore(
                made(builder.CreateSub(made(builder.CreateLoad(word_, fuel_slot_)),
                                       builder.getInt64(fold.fuel_back), "vek.fuel.back")),
                fuel_slot_);
            builder.CreateStore(
                made(builder.CreateXor(made(builder.CreateLoad(word_, signature_slot_)),
                                       builder.getInt64(fold.constant_back), "vek.signature.back")),
                signature_slot_);
        }
    }

    void flush_before(llvm::Instruction* point) {
        llvm::IRBuilder<> builder(point);
        builder.SetCurrentDebugLocation(point->getDebugLoc());
        auto* fuel = llvm::cast<llvm::BinaryOperator>(
            builder.CreateAdd(builder.CreateLoad(word_, runtime_.fuel_used),
                              builder.CreateLoad(word_, fuel_slot_), "vek.fuel.flush"));
        builder.CreateStore(fuel, runtime_.fuel_used);
        builder.CreateStore(builder.getInt64(0), fuel_slot_);
        auto* signature = llvm::cast<llvm::BinaryOperator>(
            builder.CreateXor(builder.CreateLoad(word_, runtime_.pending_signature),
                              builder.CreateLoad(word_, signature_slot_), "vek.signature.flush"));
        builder.CreateStore(signature, runtime_.pending_signature);
        builder.CreateStore(builder.getInt64(0), signature_slot_);
        flushes_.push_back({fuel, signature, point});
    }

    // Takes the normal returns; returns the single return that replaces them (a new block
    // that merges the results when there are several).
    llvm::ReturnInst* merge_returns(const std::vector<llvm::ReturnInst*>& returns) {
        if (returns.size() == 1) {
            return returns.front();
        }
        llvm::LLVMContext& context = function_.getContext();
        llvm::BasicBlock* exit = llvm::BasicBlock::Create(context, "vek.return", &function_);
        llvm::PHINode* result = nullptr;
        if (!function_.getReturnType()->isVoidTy()) {
            result =
                llvm::PHINode::Create(function_.getReturnType(),
                                      static_cast<unsigned>(returns.size()), "vek.result", exit);
        }
        for (llvm::ReturnInst* ret : returns) {
            if (result != nullptr) {
                result->addIncoming(ret->getReturnValue(), ret->getParent());
            }
            llvm::BranchInst::Create(exit, ret)->setDebugLoc(ret->getDebugLoc());
            ret->eraseFromParent();
        }
        llvm::ReturnInst* merged = llvm::ReturnInst::Create(context, result, exit);
        merged->setDebugLoc(returns.back()->getDebugLoc());
        return merged;
    }

    void promote_and_tidy() {
        llvm::SmallPtrSet<llvm::PHINode*, 16> old_phis;
        for (llvm::BasicBlock& block : function_) {
            for (llvm::PHINode& phi : block.phis()) {
                old_phis.insert(&phi);
            }
        }
        {
            llvm::DominatorTree dominators(function_);
            llvm::PromoteMemToReg({fuel_slot_, signature_slot_}, dominators);
        }
        for (llvm::BasicBlock& block : function_) {
            for (llvm::PHINode& phi : block.phis()) {
                if (!old_phis.contains(&phi)) {
                    created_.emplace_back(&phi);
                }
            }
        }

        // Fold the running charges where their values are known (0 after a flush, sums of
        // constants along straight paths).
        const llvm::SimplifyQuery query(layout_);
        for (bool changed = true; changed;) {
            changed = false;
            for (llvm::WeakVH& handle : created_) {
                auto* instruction = llvm::dyn_cast_or_null<llvm::Instruction>(handle);
                if (instruction == nullptr) {
                    continue;
                }
                if (llvm::Value* simpler = llvm::SimplifyInstruction(instruction, query)) {
                    instruction->replaceAllUsesWith(simpler);
                    instruction->eraseFromParent();
                    changed = true;
                }
            }
        }

        // A flush of a charge known to be 0 (or of nothing, in unreachable code) is dropped.
        for (const FlushSite& site : flushes_) {
            const bool fuel_dropped = drop_if_nothing(site.fuel);
            const bool signature_dropped = drop_if_nothing(site.signature);
            if (!fuel_dropped || !signature_dropped) {
                ++flushes_placed;
                LLVM_DEBUG(llvm::dbgs() << "  flush before" << *site.point << "\n");
            }
        }
        for (llvm::WeakVH& handle : created_) {
            auto* instruction = llvm::dyn_cast_or_null<llvm::Instruction>(handle);
            if (instruction != nullptr && instruction->use_empty()) {
                llvm::RecursivelyDeleteTriviallyDeadInstructions(instruction);
            }
        }
        constants_from_table();
    }

    // Replaces every 64-bit constant operand (one that no sign-extended 32-bit immediate
    // can hold) of the running signature's XORs with a load from the function's table.
    // Only the running charges' own values are looked at, so the flushes keep their
    // immediates. The table is writable data that nothing writes, so that no later fold
    // turns the loads back into immediates. The parity folds' selects keep their
    // immediates: with a load as an operand the backend makes a select a branch, on a bit
    // that is as likely set as not.
    void constants_from_table() {
        std::vector<llvm::Use*> operands;
        for (llvm::WeakVH& handle : created_) {
            auto* instruction = llvm::dyn_cast_or_null<llvm::Instruction>(handle);
            if (instruction == nullptr || instruction->getOpcode() != llvm::Instruction::Xor) {
                continue;
            }
            for (llvm::Use& operand : instruction->operands()) {
                auto* constant = llvm::dyn_cast<llvm::ConstantInt>(operand.get());
                if (constant != nullptr && constant->getType() == word_ &&
                    !constant->getValue().isSignedIntN(32)) {
                    operands.push_back(&operand);
                }
            }
        }
        if (operands.empty()) {
            return;
        }
        std::vector<llvm::Constant*> values;
        for (const llvm::Use* operand : operands) {
            values.push_back(llvm::cast<llvm::Constant>(operand->get()));
        }
        auto* type = llvm::ArrayType::get(word_, values.size());
        auto* table = new llvm::GlobalVariable(
            *function_.getParent(), type, /*isConstant=*/false, llvm::GlobalValue::PrivateLinkage,
            llvm::ConstantArray::get(type, values), "vek.constants." + function_.getName());
        table->setUnnamedAddr(llvm::GlobalValue::UnnamedAddr::Global);
        table->setAlignment(llvm::Align(8));
        for (std::size_t k = 0; k < operands.size(); ++k) {
            llvm::IRBuilder<> builder(llvm::cast<llvm::Instruction>(operands[k]->getUser()));
            llvm::Value* slot = builder.CreateConstInBoundsGEP2_64(type, table, 0, k);
            operands[k]->set(builder.CreateLoad(word_, slot, "vek.constant"));
        }
    }

    // Takes one half of a flush; removes it and returns true when the charge it writes is
    // known to be 0.
    static bool drop_if_nothing(llvm::BinaryOperator* update) {
        const auto* pending = llvm::dyn_cast<llvm::Constant>(update->getOperand(1));
        if (pending == nullptr ||
            !(pending->isNullValue() || llvm::isa<llvm::UndefValue>(pending))) {
            return false;
        }
        auto* load = llvm::cast<llvm::Instruction>(update->getOperand(0));
        llvm::cast<llvm::Instruction>(update->user_back())->eraseFromParent();
        update->eraseFromParent();
        load->eraseFromParent();
        return true;
    }

    llvm::Function& function_;
    const Runtime& runtime_;
    bool loop_folds_;
    const llvm::DataLayout& layout_;
    llvm::Type* word_;
    llvm::AllocaInst* fuel_slot_ = nullptr;
    llvm::AllocaInst* signature_slot_ = nullptr;
    llvm::Instruction* entry_charge_point_ = nullptr;
    std::vector<FlushSite> flushes_;
    std::vector<llvm::WeakVH> created_;
};

} // namespace

llvm::PreservedAnalyses AccountingPass::run(llvm::Module& module, llvm::ModuleAnalysisManager&) {
    if (module.getNamedMetadata("vek.accounting") != nullptr) {
        return llvm::PreservedAnalyses::all();
    }
    module.getOrInsertNamedMetadata("vek.accounting");

    const Runtime runtime = declare_runtime(module);
    const auto tables = table_functions(module);
    for (llvm::Function& function : module) {
        if (function.isIntrinsic()) {
            continue;
        }
        if (function.isDeclaration()) {
            // It may be defined, instrumented, in another unit of the library.
            if (&function != runtime.commit) {
                remove_false_claims(function);
            }
            continue;
        }
        if (left_uninstrumented(function, tables)) {
            continue;
        }
        FunctionInstrumenter(function, runtime, loop_folds_).run();
        if (llvm::verifyFunction(function, &llvm::errs())) {
            llvm::report_fatal_error("accounting pass: instrumented function " +
                                     function.getName() + " does not verify");
        }
    }
    return llvm::PreservedAnalyses::none();
}

} // namespace vek::pass
