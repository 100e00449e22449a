#include "runtime/pass/loop_folds.hpp"

#include "runtime/pass/charge_merging.hpp"

#include <llvm/ADT/DenseMap.h>
#include <llvm/ADT/STLExtras.h>
#include <llvm/ADT/SetVector.h>
#include <llvm/ADT/SmallPtrSet.h>
#include <llvm/ADT/SmallVector.h>
#include <llvm/Analysis/LoopInfo.h>
#include <llvm/IR/CFG.h>
#include <llvm/IR/Dominators.h>
#include <llvm/Transforms/Utils/BasicBlockUtils.h>

#include <cassert>
#include <utility>

namespace vek::pass {
namespace {

using Edge = std::pair<llvm::BasicBlock*, llvm::BasicBlock*>;

// Bounds on the loops examined, so that the pass stays linear in practice: each charged
// block of a loop is walked once per exit. Larger loops keep their charges.
constexpr unsigned max_loop_blocks = 256;
constexpr unsigned max_loop_exits = 32;

// Takes a loop without inner loops and two of its blocks; returns true when `to` can be
// reached from `from` within one trip, without passing the header again.
bool reaches_within_trip(const llvm::Loop& loop, const llvm::BasicBlock* from,
                         const llvm::BasicBlock* to) {
    if (from == to) {
        return true;
    }
    llvm::SmallVector<const llvm::BasicBlock*, 16> pending{from};
    llvm::SmallPtrSet<const llvm::BasicBlock*, 16> seen{from};
    while (!pending.empty()) {
        const llvm::BasicBlock* block = pending.pop_back_val();
        for (const llvm::BasicBlock* next : llvm::successors(block)) {
            if (next == loop.getHeader() || !loop.contains(next)) {
                continue;
            }
            if (next == to) {
                return true;
            }
            if (seen.insert(next).second) {
                pending.push_back(next);
            }
        }
    }
    return false;
}

// A fold planned on the unchanged function: on the edge into the header from outside
// (entry) or on one exit edge.
struct PlannedFold {
    llvm::BasicBlock* header;                        // the loop's header, for an entry fold
    llvm::SmallVector<llvm::BasicBlock*, 2> outside; // the header's predecessors outside
    Edge exit;     // the exit edge, for an exit fold (null for an entry fold)
    EdgeFold fold; // its block is filled in when the edge gets one
};

class LoopFolder {
public:
    LoopFolder(const llvm::DominatorTree& dominators, const llvm::LoopInfo& loops,
               std::vector<BlockCharge>& charges)
        : charges_(charges), dominators_(dominators), loops_(loops) {
        for (std::size_t i = 0; i < charges_.size(); ++i) {
            charge_of_[charges_[i].block] = i;
        }
    }

    // Plans every innermost loop that can be folded; returns the folds for its edges.
    std::vector<PlannedFold> plan() {
        std::vector<PlannedFold> planned;
        for (llvm::Loop* loop : loops_.getLoopsInPreorder()) {
            if (loop->isInnermost() && loop->getNumBlocks() <= max_loop_blocks &&
                llvm::all_of(loop->blocks(),
                             [](llvm::BasicBlock* block) { return passes_unobserved(*block); })) {
                plan_loop(*loop, planned);
            }
        }
        llvm::erase_if(charges_, [](const BlockCharge& charge) { return charge.cost == 0; });
        return planned;
    }

private:
    void plan_loop(llvm::Loop& loop, std::vector<PlannedFold>& planned) {
        llvm::BasicBlock* header = loop.getHeader();
        llvm::SmallVector<llvm::BasicBlock*, 4> latches;
        loop.getLoopLatches(latches);
        llvm::SmallVector<Edge, 8> all_exits;
        loop.getExitEdges(all_exits);
        // A switch may leave by several edges to one block; they share one fold. The first
        // of each is kept in the loop's own order: an order of addresses would change the
        // placement of the exits' blocks, and so the machine code, from one build to the next.
        llvm::SmallSetVector<Edge, 8> exits;
        exits.insert(all_exits.begin(), all_exits.end());
        if (exits.empty() || exits.size() > max_loop_exits) {
            return; // never left, so never observed; or too many ways out
        }

        llvm::SmallVector<std::size_t, 8> spine;
        llvm::SmallVector<std::size_t, 8> off_spine;
        std::size_t header_charge = charges_.size();
        for (llvm::BasicBlock* block : loop.blocks()) {
            const auto found = charge_of_.find(block);
            if (found == charge_of_.end()) {
                continue;
            }
            const std::size_t i = found->second;
            if (block == header) {
                header_charge = i;
            }
            const bool every_trip = llvm::all_of(latches, [&](llvm::BasicBlock* latch) {
                return dominators_.dominates(block, latch);
            });
            const bool known_in_last_trip = llvm::all_of(exits, [&](const Edge& exit) {
                return dominators_.dominates(block, exit.first) ||
                       !reaches_within_trip(loop, block, exit.first);
            });
            (every_trip && known_in_last_trip ? spine : off_spine).push_back(i);
        }
        if (spine.empty()) {
            return;
        }
        std::uint64_t spine_cost = 0;
        std::uint64_t spine_constant = 0;
        for (const std::size_t i : spine) {
            spine_cost += charges_[i].cost;
            spine_constant ^= charges_[i].constant;
        }
        const bool parity = off_spine.empty() || (spine_cost & 1) != 0;
        if (!parity && spine.size() == 1) {
            return; // one charge per trip either way: moving it would only add take-backs
        }
        // Bit parity_bit of n * spine_cost is the parity of n.
        const auto parity_bit = static_cast<unsigned>(llvm::countTrailingZeros(spine_cost));

        for (const Edge& exit : exits) {
            EdgeFold fold{nullptr, parity ? spine_constant : 0, parity_bit, 0, 0, {}};
            for (const std::size_t i : spine) {
                if (!dominators_.dominates(charges_[i].block, exit.first)) {
                    fold.fuel_back += charges_[i].cost;
                    fold.constant_back ^= charges_[i].constant;
                    fold.parts_back.append(charges_[i].parts.begin(), charges_[i].parts.end());
                }
            }
            if (fold.parity_constant != 0 || fold.fuel_back != 0 || fold.constant_back != 0) {
                planned.push_back({nullptr, {}, exit, fold});
            }
        }
        if (parity) {
            llvm::SmallVector<llvm::BasicBlock*, 2> outside;
            for (llvm::BasicBlock* predecessor : llvm::predecessors(header)) {
                if (!loop.contains(predecessor) && !llvm::is_contained(outside, predecessor)) {
                    outside.push_back(predecessor);
                }
            }
            planned.push_back({header,
                               outside,
                               {nullptr, nullptr},
                               {nullptr, spine_constant, parity_bit, 0, 0, {}}});
            for (const std::size_t i : off_spine) {
                if ((charges_[i].cost & 1) != 0) {
                    charges_[i].constant ^= spine_constant;
                }
            }
        }

        // The header charges the spine (a fresh charge when it had none of its own).
        llvm::SmallVector<llvm::BasicBlock*, 2> spine_parts;
        for (const std::size_t i : spine) {
            charges_[i].cost = 0;
            spine_parts.append(charges_[i].parts.begin(), charges_[i].parts.end());
        }
        if (header_charge == charges_.size()) {
            charge_of_[header] = header_charge;
            charges_.push_back({header, 0, 0, {}});
        }
        charges_[header_charge].cost = spine_cost;
        charges_[header_charge].parts = std::move(spine_parts);
        charges_[header_charge].constant = parity ? 0 : spine_constant;
    }

    std::vector<BlockCharge>& charges_;
    llvm::DenseMap<const llvm::BasicBlock*, std::size_t> charge_of_; // index in charges_
    const llvm::DominatorTree& dominators_;
    const llvm::LoopInfo& loops_;
};

} // namespace

std::vector<EdgeFold> fold_loop_charges([[maybe_unused]] llvm::Function& function,
                                        const llvm::DominatorTree& dominators,
                                        const llvm::LoopInfo& loops,
                                        std::vector<BlockCharge>& charges) {
    assert(reducible(function, loops));
    std::vector<PlannedFold> planned = LoopFolder(dominators, loops, charges).plan();
    // Exit edges first, then the entries: an exit's block may come right before another
    // loop's header, and the entry fold must be the last thing before the header, where
    // the running fuel is the one its first trip starts from.
    std::vector<EdgeFold> folds;
    llvm::DenseMap<Edge, llvm::BasicBlock*> split_exits;
    for (PlannedFold& fold : planned) {
        if (fold.header == nullptr) {
            fold.fold.block =
                llvm::SplitBlockPredecessors(fold.exit.second, {fold.exit.first}, ".vek.exit");
            split_exits[fold.exit] = fold.fold.block;
            folds.push_back(fold.fold);
        }
    }
    for (PlannedFold& fold : planned) {
        if (fold.header != nullptr) {
            // A predecessor whose edge into the header was an exit of another loop now
            // reaches it through that exit's block.
            for (llvm::BasicBlock*& predecessor : fold.outside) {
                if (llvm::BasicBlock* exit = split_exits.lookup({predecessor, fold.header})) {
                    predecessor = exit;
                }
            }
            fold.fold.block = llvm::SplitBlockPredecessors(fold.header, fold.outside, ".vek.entry");
            folds.push_back(fold.fold);
        }
    }
    return folds;
}

} // namespace vek::pass
