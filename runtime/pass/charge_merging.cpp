#include "runtime/pass/charge_merging.hpp"

#include <cassert>

#include <llvm/ADT/DepthFirstIterator.h>
#include <llvm/ADT/PostOrderIterator.h>
#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/ADT/SmallVector.h>
#include <llvm/Analysis/CFG.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/Analysis/PostDominators.h>
#include <llvm/IR/CFG.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/Instructions.h>
#include <llvm/IR/IntrinsicInst.h>

namespace vek::pass {
namespace {

// Bounds on the search, so that a huge function costs linear time per block: dominators
// examined above each block, and blocks visited between a candidate and the block.
constexpr unsigned max_candidates = 32;
constexpr unsigned max_region = 256;

class CarrierSearch {
public:
    CarrierSearch(llvm::Function& function, llvm::DominatorTree& dominators,
                  const llvm::LoopInfo& loops)
        : dominators_(dominators), post_dominators_(function), loops_(loops) {}

    llvm::DenseMap<const llvm::BasicBlock*, llvm::BasicBlock*> carriers() {
        llvm::DenseMap<const llvm::BasicBlock*, llvm::BasicBlock*> found;
        // Dominators come first in a depth-first walk of the dominator tree, so the
        // carrier of a candidate is known when a block below it is merged into it.
        for (llvm::DomTreeNode* node : llvm::depth_first(dominators_.getRootNode())) {
            llvm::BasicBlock* block = node->getBlock();
            llvm::BasicBlock* carrier = highest_carrier(*block);
            if (carrier == nullptr) {
                continue;
            }
            const auto further = found.find(carrier);
            found[block] = further != found.end() ? further->second : carrier;
        }
        return found;
    }

private:
    // Takes a block; returns the highest dominator that can carry its charge, or null.
    llvm::BasicBlock* highest_carrier(llvm::BasicBlock& block) const {
        if (block.isEHPad() || llvm::isa<llvm::UnreachableInst>(block.getTerminator())) {
            return nullptr;
        }
        const llvm::Loop* loop = loops_.getLoopFor(&block);
        llvm::BasicBlock* highest = nullptr;
        unsigned examined = 0;
        for (llvm::DomTreeNode* node = dominators_.getNode(&block)->getIDom();
             node != nullptr && examined < max_candidates; node = node->getIDom(), ++examined) {
            llvm::BasicBlock* candidate = node->getBlock();
            if (loop != nullptr && !loop->contains(candidate)) {
                break; // every dominator above is outside the loop too
            }
            if (loops_.getLoopFor(candidate) == loop &&
                post_dominators_.dominates(&block, candidate) &&
                unobserved_between(*candidate, block, loop)) {
                highest = candidate;
            }
        }
        return highest;
    }

    // Takes a dominator A of block B and B's innermost loop; returns true when every path
    // from A's start that has not reached B passes only blocks that write nothing out,
    // stays in the loop and does not come back to A.
    static bool unobserved_between(llvm::BasicBlock& from, const llvm::BasicBlock& to,
                                   const llvm::Loop* loop) {
        llvm::SmallVector<const llvm::BasicBlock*, 16> pending{&from};
        llvm::SmallPtrSet<const llvm::BasicBlock*, 16> seen{&from};
        while (!pending.empty()) {
            const llvm::BasicBlock* block = pending.pop_back_val();
            if (!passes_unobserved(*block) || (loop != nullptr && !loop->contains(block))) {
                return false;
            }
            for (const llvm::BasicBlock* next : llvm::successors(block)) {
                if (next == &to) {
                    continue;
                }
                if (next == &from || seen.size() >= max_region) {
                    return false;
                }
                if (seen.insert(next).second) {
                    pending.push_back(next);
                }
            }
        }
        return true;
    }

    llvm::DominatorTree& dominators_;
    llvm::PostDominatorTree post_dominators_;
    const llvm::LoopInfo& loops_;
};

} // namespace

bool reducible(llvm::Function& function, const llvm::LoopInfo& loops) {
    llvm::ReversePostOrderTraversal<llvm::Function*> order(&function);
    return !llvm::containsIrreducibleCFG<const llvm::BasicBlock*>(order, loops);
}

bool passes_unobserved(const llvm::BasicBlock& block) {
    if (block.isEHPad()) {
        return false;
    }
    const llvm::Instruction* terminator = block.getTerminator();
    if (terminator == nullptr ||
        !(llvm::isa<llvm::BranchInst>(terminator) || llvm::isa<llvm::SwitchInst>(terminator))) {
        return false;
    }
    for (const llvm::Instruction& instruction : block) {
        const auto* call = llvm::dyn_cast<llvm::CallBase>(&instruction);
        // Inline assembly is not an intrinsic, so it stops a merge too.
        if (call != nullptr && !llvm::isa<llvm::IntrinsicInst>(call)) {
            return false;
        }
    }
    return true;
}

llvm::DenseMap<const llvm::BasicBlock*, llvm::BasicBlock*>
charge_carriers(llvm::Function& function, llvm::DominatorTree& dominators,
                const llvm::LoopInfo& loops) {
    assert(reducible(function, loops));
    return CarrierSearch(function, dominators, loops).carriers();
}

} // namespace vek::pass
