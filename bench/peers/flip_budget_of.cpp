// Prints the solver's flip budget for a formula of the given size: the number of flips
// a solve takes when it does not find a satisfying assignment. bench/peers/bench-peers
// gives every peer solver this count, so that all of them do the same work.
//
//   flip_budget_of NUM_VARIABLES NUM_CLAUSES
#include "algorithms/src/satisfiability/kelvane/flip_budget.hpp"
#include "algorithms/src/satisfiability/kelvane/initial_assignment.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool parse(const char* text, std::uint64_t& value) {
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t variables = 0;
    std::uint64_t clauses = 0;
    if (argc != 3 || !parse(argv[1], variables) || !parse(argv[2], clauses) || variables == 0) {
        std::fputs("usage: flip_budget_of NUM_VARIABLES NUM_CLAUSES (whole numbers, variables "
                   "at least 1)\n",
                   stderr);
        return 2;
    }
    const double ratio = vek::kelvane::clause_ratio(clauses, variables);
    std::printf("%llu\n",
                static_cast<unsigned long long>(vek::kelvane::max_flips(ratio, variables)));
    return 0;
}
