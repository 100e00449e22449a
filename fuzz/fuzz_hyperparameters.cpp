// entry_point with arbitrary hyperparameters bytes: the solver runs (its baseline report
// arrives) exactly when the text is accepted, a rejected text gives the fixed error and no
// report, and the text's storage (sized by a capacity that may exceed its length) and
// every block of the map and the parser are released exactly.
#include "fuzz/entry_call.hpp"
#include "fuzz/fuzz_support.hpp"
#include "runtime/failure.hpp"

#include <cstring>

namespace {

using namespace vek;

bool is_json_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An accepted text is one object: its first and last bytes other than the four
// whitespace bytes are the braces.
bool braced(const std::uint8_t* data, std::size_t size) {
    std::size_t first = 0;
    std::size_t last = size;
    while (first < size && is_json_space(data[first])) {
        ++first;
    }
    while (last > first && is_json_space(data[last - 1])) {
        --last;
    }
    return last - first >= 2 && data[first] == '{' && data[last - 1] == '}';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    report_failures = false;
    test::reset_tracking();
    {
        const satisfiability::Challenge challenge = [] {
            satisfiability::Challenge c;
            c.num_variables = 3;
            for (auto literals : {std::initializer_list<std::int32_t>{1, -2}, {2, 3}, {-1, -3}}) {
                satisfiability::Clause clause;
                for (std::int32_t lit : literals) {
                    clause.push_back(lit);
                }
                c.clauses.push_back(std::move(clause));
            }
            return c;
        }();
        // Capacity 0 for the empty text (no storage), otherwise a little spare room now
        // and then, which the release must name as well.
        const std::uint64_t capacity = size == 0 ? 0 : size + size % 3;
        const std::string text(reinterpret_cast<const char*>(data), size);
        const HyperparametersRecord record{capacity, test::make_host_text(text, capacity), size};
        const fuzz::Outcome out = fuzz::call(challenge, record);
        if (out.failed) {
            fuzz::check(out.error == names::panic_message, "an error other than the fixed one");
            fuzz::check(out.reports.empty(), "a rejected text still ran the solver");
        } else {
            fuzz::check(braced(data, size), "a text that is not one object was accepted");
            fuzz::check(!out.reports.empty() && out.reports[0] == std::vector<std::uint8_t>(3, 0),
                        "an accepted text did not give the baseline report");
        }
    }
    fuzz::check_allocator_clean();
    return 0;
}
