// The parent's reading of an external solver's standard output on arbitrary bytes: it
// never reads outside them, always gives one value (or none) per variable, and reads a
// model only as the value lines give it.
#include "fuzz/fuzz_support.hpp"
#include "host/external/solver_output.hpp"

#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vek::host;
    if (size < 2) {
        return 0;
    }
    // The first byte picks the variable count, the second the exit status.
    const std::uint64_t variables = data[0] % 64;
    const std::optional<int> exit_status =
        data[1] % 4 == 3 ? std::nullopt : std::optional<int>(data[1] % 4 * 10);
    const std::string_view output(reinterpret_cast<const char*>(data) + 2, size - 2);
    const SolverAnswer answer = read_solver_output(output, exit_status, variables);
    vek::fuzz::check(answer.model.size() == variables, "a model of another size");
    bool any_value = false;
    for (const std::uint8_t v : answer.model) {
        vek::fuzz::check(v <= 2, "a value that is neither true, false nor none");
        any_value = any_value || v != 2;
    }
    vek::fuzz::check(!any_value || answer.model_lines, "a value without a value line");
    vek::fuzz::check(!answer.model_ended || answer.model_lines, "an end without a value line");
    vek::fuzz::check(answer.claim != SolverClaim::none ||
                         (exit_status != 10 && exit_status != 20) || !answer.fault.empty(),
                     "an exit status's claim lost without a fault");
    return 0;
}
