// What the accounting pass inserts into each function, step by step. This file drives
// the steps and keeps the running charges' slots (steps 2 and 7); the other steps have
// files of their own, named with each. The runtime's words and __commit_tls are declared
// once per module first (runtime_declarations.hpp).
//
// 1. Every block's cost and constant are computed first, on the function as the optimiser
//    left it, so nothing the pass inserts is ever charged (weights.hpp,
//    block_constants.hpp).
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
//    add and a XOR on registers per charged block (flushes.hpp).
// 4. All normal returns are merged into one block, which writes the slots and calls
//    __commit_tls before returning the merged result. Unwinding paths get no flush, and
//    a function without a normal return gets none (flushes.hpp).
// 5. Calls of the host allocator get the memory accounting sequence immediately before
//    them (memory_accounting.hpp).
// 6. Attributes that claim no memory effects (or no synchronisation, or a guaranteed
//    return) are removed from instrumented functions, from every declaration and from
//    every non-intrinsic call site: the code now writes thread-local storage and may end
//    the process (attribute_stripping.hpp).
// 7. The slots are promoted to registers; writes of a running charge known to be 0 are
//    removed; the function is verified.
// 8. The 64-bit constants that the running signature's updates XOR (not the flushes) are
//    read from a table of the function's own, which makes each update one XOR with a
//    memory operand in place of a 10-byte move and a XOR (constants_table.hpp).
//
// 9. In a profiling build only, once the charges are placed: the counters of each charge
//    site per calling context (profile_counters.hpp), which write neither the running
//    charges nor the accounting's counters.
//
// With -debug-only=vek-accounting (in an LLVM built with assertions) the pass prints each
// function it instruments, the blocks it charges and the places of the flushes it keeps;
// -stats counts the same (blocks charged, flushes placed, allocator calls wrapped).
//
// Not instrumented: __commit_tls and __check_fuel, the functions of the constructor and
// destructor tables and the compiler's static-initialisation helpers (the library must
// not change a counter when it is loaded), naked functions.
#include "runtime/pass/instrument.hpp"

#include "runtime/pass/attribute_stripping.hpp"
#include "runtime/pass/block_constants.hpp"
#include "runtime/pass/charge_merging.hpp"
#include "runtime/pass/constants_table.hpp"
#include "runtime/pass/flushes.hpp"
#include "runtime/pass/loop_folds.hpp"
#include "runtime/pass/memory_accounting.hpp"
#include "runtime/pass/profile_counters.hpp"
#include "runtime/pass/runtime_declarations.hpp"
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

#include <optional>
#include <vector>

#define DEBUG_TYPE "vek-accounting"

STATISTIC(blocks_charged, "Blocks charged");
STATISTIC(blocks_merged, "Blocks whose charge moved into a dominator");
STATISTIC(edge_folds, "Loop entries and exits that restore folded charges");
STATISTIC(allocator_calls_wrapped, "Allocator calls wrapped");

namespace vek::pass {
namespace {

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

class FunctionInstrumenter {
public:
    // `profile`, when not null, adds the counters of a profiling build once the charges
    // are placed (profile_counters.hpp).
    FunctionInstrumenter(llvm::Function& function, const Runtime& runtime, bool loop_folds,
                         ProfileCounters* profile)
        : function_(function), runtime_(runtime), loop_folds_(loop_folds), profile_(profile),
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
        llvm::DenseMap<const llvm::BasicBlock*, llvm::SmallVector<LineWeight, 4>> lines;
        std::uint64_t index = 0;
        for (llvm::BasicBlock& block : function_) {
            const std::uint64_t cost = block_cost(block, layout_);
            if (cost > 0) {
                if (profile_ != nullptr) {
                    lines[&block] = block_lines(block, layout_);
                }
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
                    charges.push_back({charged, 0, 0, {}});
                }
                charges[place->second].parts.push_back(&block);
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
        Flushes flushes(runtime_, fuel_slot_, signature_slot_);
        for (llvm::CallBase* call : calls) {
            flushes.before(call);
        }
        for (llvm::Instruction* resume : resumes) {
            flushes.before(resume);
        }
        for (auto [call, kind] : allocator_calls) {
            insert_memory_accounting(*call, kind, runtime_.memory);
        }
        allocator_calls_wrapped += allocator_calls.size();
        if (!returns.empty()) {
            flushes.at_return(function_, returns);
        }

        remove_false_claims_with_call_sites(function_);

        promote_and_tidy(flushes);

        if (profile_ != nullptr) {
            std::vector<ProfileSite> sites;
            for (const BlockCharge& charge : charges) {
                sites.push_back({charge.block, false, charge.cost, charge.parts});
            }
            for (const EdgeFold& fold : folds) {
                if (fold.fuel_back != 0) {
                    sites.push_back({fold.block, true, fold.fuel_back, fold.parts_back});
                }
            }
            profile_->instrument(function_, sites, calls, lines);
        }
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

    // Promotes the slots to registers, folds the running charges where their values are
    // known, drops the flushes that write nothing and moves the signature's constants to
    // the function's table.
    void promote_and_tidy(Flushes& flushes) {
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
        flushes.drop_empty();
        for (llvm::WeakVH& handle : created_) {
            auto* instruction = llvm::dyn_cast_or_null<llvm::Instruction>(handle);
            if (instruction != nullptr && instruction->use_empty()) {
                llvm::RecursivelyDeleteTriviallyDeadInstructions(instruction);
            }
        }
        constants_from_table(function_, created_);
    }

    llvm::Function& function_;
    const Runtime& runtime_;
    bool loop_folds_;
    ProfileCounters* profile_;
    const llvm::DataLayout& layout_;
    llvm::Type* word_;
    llvm::AllocaInst* fuel_slot_ = nullptr;
    llvm::AllocaInst* signature_slot_ = nullptr;
    llvm::Instruction* entry_charge_point_ = nullptr;
    std::vector<llvm::WeakVH> created_;
};

} // namespace

llvm::PreservedAnalyses AccountingPass::run(llvm::Module& module, llvm::ModuleAnalysisManager&) {
    if (module.getNamedMetadata("vek.accounting") != nullptr) {
        return llvm::PreservedAnalyses::all();
    }
    module.getOrInsertNamedMetadata("vek.accounting");

    const Runtime runtime = declare_runtime(module);
    std::optional<ProfileCounters> profile;
    if (profile_) {
        profile.emplace(module);
    }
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
        FunctionInstrumenter(function, runtime, loop_folds_, profile ? &*profile : nullptr).run();
        if (llvm::verifyFunction(function, &llvm::errs())) {
            llvm::report_fatal_error("accounting pass: instrumented function " +
                                     function.getName() + " does not verify");
        }
    }
    return llvm::PreservedAnalyses::none();
}

} // namespace vek::pass
