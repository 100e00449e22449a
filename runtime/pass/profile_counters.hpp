// The counters of a profiling build (runtime/profile_area.hpp), added to a function once
// its charges are placed: the function finds its calling-context node on entry, counts
// each charge site there as the site runs, names its node as the caller before every
// call it makes and gives the caller word back as it found it on return. Nothing here
// writes the running charges or the counters of the accounting, so the fuel and the
// signature are those of the build without counters.
#pragma once

#include <llvm/ADT/ArrayRef.h>
#include <llvm/ADT/DenseMap.h>
#include <llvm/ADT/SmallVector.h>
#include <llvm/ADT/StringMap.h>
#include <llvm/IR/BasicBlock.h>
#include <llvm/IR/DataLayout.h>
#include <llvm/IR/Function.h>
#include <llvm/IR/GlobalVariable.h>
#include <llvm/IR/InstrTypes.h>
#include <llvm/IR/Module.h>

#include <cstdint>
#include <string>

namespace vek::pass {

// One source line's part of a block's cost.
struct LineWeight {
    std::string file;
    unsigned line;
    std::uint64_t weight;
};

// Takes a block as the optimiser left it; returns its cost split by the source lines of
// its instructions (file "" and line 0 without a location), in the order first seen.
// The weights sum to block_cost.
llvm::SmallVector<LineWeight, 4> block_lines(const llvm::BasicBlock& block,
                                             const llvm::DataLayout& layout);

// One charge site as finally placed: a block whose charge adds `parts`' costs (counted at
// its start), or a loop exit's block that takes `parts`' costs back (counted before its
// branch).
struct ProfileSite {
    llvm::BasicBlock* block;
    bool take_back;
    std::uint64_t fuel;
    llvm::SmallVector<llvm::BasicBlock*, 2> parts;
};

// The profiling declarations of one module: the entry function, the caller word and the
// strings the records share.
class ProfileCounters {
public:
    explicit ProfileCounters(llvm::Module& module);

    // Takes a function with its charges placed, its charge sites, the calls that leave its
    // own code and the line split of every block that was charged (block_lines, taken
    // before anything was inserted). Emits the function's record and its counting code.
    void instrument(
        llvm::Function& function, llvm::ArrayRef<ProfileSite> sites,
        llvm::ArrayRef<llvm::CallBase*> calls,
        const llvm::DenseMap<const llvm::BasicBlock*, llvm::SmallVector<LineWeight, 4>>& lines);

private:
    llvm::Constant* string(llvm::StringRef text);

    llvm::Module& module_;
    llvm::Function* enter_;
    llvm::GlobalVariable* caller_;
    llvm::StringMap<llvm::Constant*> strings_;
};

} // namespace vek::pass
