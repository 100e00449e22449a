// Loops whose trips carry one fuel addition and no signature update.
//
// Inside an innermost loop that writes nothing out (no call, no return: every block
// passes_unobserved), the running charges are only observed after the loop is left, so
// they may hold anything on the way as long as every exit restores the exact totals.
//
// Spine. A charged block that dominates every latch runs once in each complete trip. In
// the trip that leaves the loop through an exiting block X it runs when it dominates X
// and not at all when it cannot reach X within the trip; so with n runs of the header in
// one visit, it ran n or n - 1 times, fixed by the exit taken. (A block that might or
// might not have run is left off the spine.) The header charges the whole spine, and each
// exit edge takes back the cost and constant of the spine blocks that did not run in the
// last trip.
//
// Parity. A constant XORed n times leaves a trace only when n is odd. With the spine's
// cost 2^k * odd, bit k of the running fuel flips at every trip while nothing else in the
// loop adds to the fuel, since the low k bits never change. So the header adds only the
// fuel, and the loop's entry and each exit XOR the spine's constant when bit k of the
// running fuel is set: the two XORs cancel exactly when n is even. When the loop has
// charged blocks off the spine, this is done only for an odd spine cost (k = 0): each such
// block of odd cost, which flips bit 0 too, XORs the spine's constant along with its own,
// so the trace of the bit's flips that are not the spine's is cancelled where they happen.
//
// Nothing observes the running charges inside the loop, and at every exit they are what
// one charge per block gives, so every total written out is unchanged.
#pragma once

#include <llvm/ADT/SmallVector.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/Dominators.h>
#include <llvm/IR/Function.h>

#include <cstdint>
#include <vector>

namespace vek::pass {

// A block's charge: its cost is added to the running fuel and its constant XORed into the
// running signature at its start. `parts` are the blocks, as the optimiser left them,
// whose costs make up `cost` (the block itself, those merged into it, a folded loop's
// trip), for a profile that says where the fuel came from.
struct BlockCharge {
    llvm::BasicBlock* block;
    std::uint64_t cost;
    std::uint64_t constant;
    llvm::SmallVector<llvm::BasicBlock*, 2> parts;
};

// What runs on one entry or exit edge of a folded loop, in a block of its own on that
// edge, before its branch: first, when parity_constant is not 0, the running signature
// takes parity_constant if bit parity_bit of the running fuel is set; then the running
// fuel loses fuel_back and the running signature takes constant_back.
struct EdgeFold {
    llvm::BasicBlock* block;
    std::uint64_t parity_constant;
    unsigned parity_bit;
    std::uint64_t fuel_back;
    std::uint64_t constant_back;
    llvm::SmallVector<llvm::BasicBlock*, 2> parts_back; // the blocks whose costs make up fuel_back
};

// Takes a function as the optimiser left it, with reducible control flow, its dominator
// tree and loops, and its charges (one per charged block, after the merging of
// charge_merging.hpp); rewrites the charges of its innermost loops as the file comment
// says and returns the folds for their edges. Loops with a block that does not pass
// unobserved are left as they are. Gives each folded edge a block of its own (the only
// change to the control flow, after which the tree and the loops no longer hold); the
// blocks it adds are not charged.
std::vector<EdgeFold> fold_loop_charges(llvm::Function& function,
                                        const llvm::DominatorTree& dominators,
                                        const llvm::LoopInfo& loops,
                                        std::vector<BlockCharge>& charges);

} // namespace vek::pass
