// Whether an instance fits in memory, from its counts alone: the estimate by clause width
// and the refusal against a memory limit or the machine, and which of them bounds.
#include "challenges/satisfiability/challenge.hpp"
#include "host/readers/machine_memory.hpp"
#include "host/readers/size_estimate.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace vek::host {
namespace {

// Pins the arithmetic that decides from counts alone whether an instance fits. instance_bytes
// estimates the need, memory_allowance takes the smaller of the user's limit and the machine's
// memory, and memory_refusal compares need with allowance and words the message for the bound that
// applies. Most expected byte counts are built from sizeof or from the machine's own figure, so
// they follow the platform, while the rounded sizes in the messages are fixed text.
TEST(SizeEstimate, CountsRecordsLiteralBlocksAndTheReport) {
    constexpr std::uint64_t record = sizeof(satisfiability::Challenge);
    constexpr std::uint64_t clause = sizeof(satisfiability::Clause);
    struct Case {
        std::uint64_t variables, clauses, width, bytes;
    };
    // A variable adds one byte, a clause its record plus a block for its literals. At width 3 the
    // block is 12 bytes, so 91 clauses with a 24-byte Clause take 91 * 36 = 3276. Widths 1 and 4
    // take 16 bytes, width 5 takes 32. Width 0 adds no block, which keeps the estimate a lower
    // bound.
    for (const Case& c : {
             Case{0, 0, 3, record},
             Case{10, 0, 0, record + 10},
             Case{20, 91, 3, record + 20 + 91 * (clause + 12)}, // 3-SAT: 12-byte slots
             Case{20, 91, 0, record + 20 + 91 * clause},        // unknown: may be empty
             Case{5, 2, 1, record + 5 + 2 * (clause + 16)},
             Case{5, 2, 4, record + 5 + 2 * (clause + 16)},
             Case{5, 2, 5, record + 5 + 2 * (clause + 32)},
             Case{UINT64_MAX, 1, 3, UINT64_MAX}, // saturates
             Case{1, UINT64_MAX, 0, UINT64_MAX},
         }) {
        SCOPED_TRACE(std::to_string(c.variables) + " " + std::to_string(c.clauses) + " " +
                     std::to_string(c.width));
        EXPECT_EQ(instance_bytes(c.variables, c.clauses, c.width), c.bytes);
    }
}

TEST(SizeEstimate, RefusesWhatCannotFitAndSaysWhatToDo) {
    const std::uint64_t needed = instance_bytes(1000, 4200, 3);
    EXPECT_EQ(memory_refusal("instance 3", 1000, 4200, 3, needed, MemoryBound::limit),
              std::nullopt);
    // Zero stands for no limit, not for no memory.
    EXPECT_EQ(memory_refusal("instance 3", 1000, 4200, 3, 0, MemoryBound::limit), std::nullopt);
    // One byte short is enough to refuse. Need and limit both round to 148.7 KiB here, which is
    // why the need is also given in exact bytes.
    EXPECT_EQ(memory_refusal("instance 3", 1000, 4200, 3, needed - 1, MemoryBound::limit),
              "instance 3: 1000 variables and 4200 clauses need at least " +
                  std::to_string(needed) +
                  " bytes (148.7 KiB) of memory, more than the memory limit of 148.7 KiB (raise "
                  "--memory-limit, or take a smaller instance)");
    // Against the machine the advice leaves out --memory-limit, since raising it adds no memory.
    EXPECT_EQ(memory_refusal("f.cnf:1", 1, 1 << 20, 0, 1 << 20, MemoryBound::machine),
              "f.cnf:1: 1 variables and 1048576 clauses need at least " +
                  std::to_string(instance_bytes(1, 1 << 20, 0)) +
                  " bytes (24.0 MiB) of memory, more than this machine's 1 MiB: take a "
                  "smaller instance");
}

TEST(SizeEstimate, AllowanceIsTheLimitOrTheMachineWhicheverIsLess) {
    const std::uint64_t machine = machine_memory_bytes().value();
    struct Case {
        std::uint64_t limit;
        std::uint64_t bytes;
        MemoryBound bound;
    };
    // A limit equal to the machine's memory counts as bound by the machine, so the limit is named
    // only when it is strictly less.
    for (const Case& c : {
             Case{0, machine, MemoryBound::machine}, // no limit
             Case{1 << 20, 1 << 20, MemoryBound::limit},
             Case{machine - 1, machine - 1, MemoryBound::limit},
             Case{machine, machine, MemoryBound::machine},
             Case{UINT64_MAX, machine, MemoryBound::machine}, // never more than the machine
         }) {
        SCOPED_TRACE(c.limit);
        const MemoryAllowance allowed = memory_allowance(c.limit);
        EXPECT_EQ(allowed.bytes, c.bytes);
        EXPECT_EQ(allowed.bound, c.bound);
    }
}

TEST(SizeEstimate, TheMachineSaysItsMemory) {
    const std::optional<std::uint64_t> memory = machine_memory_bytes();
    ASSERT_TRUE(memory.has_value());
    EXPECT_GT(*memory, std::uint64_t{1} << 24);
}

} // namespace
} // namespace vek::host
