// The writes of a function's running charges into the thread-local counters (the
// flushes), and the merging of its returns into one that flushes once.
#pragma once

#include "runtime/pass/runtime_declarations.hpp"

#include <llvm/IR/Function.h>
#include <llvm/IR/InstrTypes.h>
#include <llvm/IR/Instructions.h>

#include <vector>

namespace vek::pass {

// The flushes placed in one function. The running charges live in two 64-bit slots of
// the function (fuel and signature) until those are promoted to registers.
class Flushes {
public:
    Flushes(const Runtime& runtime, llvm::AllocaInst* fuel_slot, llvm::AllocaInst* signature_slot)
        : runtime_(runtime), fuel_slot_(fuel_slot), signature_slot_(signature_slot) {}

    // Takes an instruction; inserts before it the flush: the fuel slot is added to the
    // thread-local fuel, the signature slot XORed into the pending signature, and both
    // slots are cleared.
    void before(llvm::Instruction* point);

    // Takes a function's normal returns (at least one); merges them into one return (a new
    // block that merges the results when there are several) and inserts before it the
    // flush and then the call of __commit_tls.
    void at_return(llvm::Function& function, const std::vector<llvm::ReturnInst*>& returns);

    // After the slots are promoted and the running charges folded where their values are
    // known: removes each half of a flush whose charge is known to be 0 (or undefined, in
    // unreachable code).
    void drop_empty();

private:
    // One flush; `fuel` is the add of the fuel slot's value to the loaded counter,
    // `signature` the XOR for the signature, and `point` the instruction the flush precedes.
    struct Site {
        llvm::BinaryOperator* fuel;
        llvm::BinaryOperator* signature;
        llvm::Instruction* point;
    };

    const Runtime& runtime_;
    llvm::AllocaInst* fuel_slot_;
    llvm::AllocaInst* signature_slot_;
    std::vector<Site> sites_;
};

} // namespace vek::pass
