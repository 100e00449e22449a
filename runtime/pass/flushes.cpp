/*
 * Emits the code that moves a function's running charges from its slots into the thread-local
 * counters, and later deletes the parts that turn out to do nothing. Each flush is recorded when
 * it is inserted, while the slots are still memory. Once promotion and folding have replaced the
 * slot loads by values, the clean-up reads those records to see which charges became constants.
 */
#include "runtime/pass/flushes.hpp"

#include <llvm/ADT/Statistic.h>
#include <llvm/IR/Constants.h>
#include <llvm/IR/IRBuilder.h>

#include <cassert>
#include <llvm/Support/Debug.h>
#include <llvm/Support/raw_ostream.h>

#define DEBUG_TYPE "vek-accounting"

STATISTIC(flushes_placed, "Flushes placed");

namespace vek::pass {
namespace {

// Takes a function's normal returns; returns the single return that replaces them (a new
// block that merges the results when there are several).
llvm::ReturnInst* merge_returns(llvm::Function& function,
                                const std::vector<llvm::ReturnInst*>& returns) {
    // A lone return stays in its own block, so no block or phi is added.
    if (returns.size() == 1) {
        return returns.front();
    }
    llvm::LLVMContext& context = function.getContext();
    llvm::BasicBlock* exit = llvm::BasicBlock::Create(context, "vek.return", &function);
    llvm::PHINode* result = nullptr;
    if (!function.getReturnType()->isVoidTy()) {
        result = llvm::PHINode::Create(function.getReturnType(),
                                       static_cast<unsigned>(returns.size()), "vek.result", exit);
    }
    for (llvm::ReturnInst* ret : returns) {
        if (result != nullptr) {
            // The phi needs the returned value and its block, so they are read before the return
            // is erased.
            result->addIncoming(ret->getReturnValue(), ret->getParent());
        }
        llvm::BranchInst::Create(exit, ret)->setDebugLoc(ret->getDebugLoc());
        ret->eraseFromParent();
    }
    llvm::ReturnInst* merged = llvm::ReturnInst::Create(context, result, exit);
    merged->setDebugLoc(returns.back()->getDebugLoc());
    return merged;
}

// Takes one half of a flush; removes it and returns true when the charge it writes is
// known to be 0.
bool drop_if_nothing(llvm::BinaryOperator* update) {
    // Operand 1 is the value that came from the slot and operand 0 the loaded counter, as `before`
    // builds them; adding 0 or XORing with 0 would store the counter back unchanged.
    const auto* pending = llvm::dyn_cast<llvm::Constant>(update->getOperand(1));
    if (pending == nullptr || !(pending->isNullValue() || llvm::isa<llvm::UndefValue>(pending))) {
        return false;
    }
    auto* load = llvm::cast<llvm::Instruction>(update->getOperand(0));
    // Users go before what they use: the store is the update's single user, and the load can be
    // erased once the update is gone.
    llvm::cast<llvm::Instruction>(update->user_back())->eraseFromParent();
    update->eraseFromParent();
    load->eraseFromParent();
    return true;
}

} // namespace

void Flushes::before(llvm::Instruction* point) {
    llvm::Type* word = llvm::Type::getInt64Ty(point->getContext());
    llvm::IRBuilder<> builder(point);
    builder.SetCurrentDebugLocation(point->getDebugLoc());
    // Both operands are loads, so the builder cannot fold them to a constant and the cast to an
    // instruction holds.
    auto* fuel = llvm::cast<llvm::BinaryOperator>(
        builder.CreateAdd(builder.CreateLoad(word, runtime_.fuel_used),
                          builder.CreateLoad(word, fuel_slot_), "vek.fuel.flush"));
    builder.CreateStore(fuel, runtime_.fuel_used);
    // Without the reset the next flush would add this charge again: charges of 5 and then 3 would
    // total 13, not 8.
    builder.CreateStore(builder.getInt64(0), fuel_slot_);
    auto* signature = llvm::cast<llvm::BinaryOperator>(
        builder.CreateXor(builder.CreateLoad(word, runtime_.pending_signature),
                          builder.CreateLoad(word, signature_slot_), "vek.signature.flush"));
    builder.CreateStore(signature, runtime_.pending_signature);
    // Here a leftover value would cancel itself, since XORing the same constant in twice removes
    // it.
    builder.CreateStore(builder.getInt64(0), signature_slot_);
    sites_.push_back({fuel, signature, point});
}

void Flushes::at_return(llvm::Function& function, const std::vector<llvm::ReturnInst*>& returns) {
    assert(!returns.empty() && "a function without a normal return gets no flush");
    llvm::ReturnInst* ret = merge_returns(function, returns);
    // Both insertions go directly before the return, so the later one, the commit call, runs after
    // the flush and finds the counters up to date.
    before(ret);
    llvm::CallInst::Create(runtime_.commit, "", ret)->setDebugLoc(ret->getDebugLoc());
}

void Flushes::drop_empty() {
    for (const Site& site : sites_) {
        // Both halves are tried before the test, because a short-circuit would skip the second.
        // The erased instructions stay listed in sites_, so this runs once per function.
        const bool fuel_dropped = drop_if_nothing(site.fuel);
        const bool signature_dropped = drop_if_nothing(site.signature);
        if (!fuel_dropped || !signature_dropped) {
            ++flushes_placed;
            LLVM_DEBUG(llvm::dbgs() << "  flush before" << *site.point << "\n");
        }
    }
}

} // namespace vek::pass
