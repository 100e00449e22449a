// The plug-in's two exported functions.
#include "entry/include/boundary/entry_point.hpp"
#include "algorithms/src/satisfiability/kelvane/mod.hpp"
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/names.hpp"
#include "entry/src/hyperparameters.hpp"
#include "runtime/failure.hpp"

#include <optional>

namespace {

using vek::ErrorValue;
using vek::HyperparametersRecord;

// The host's text, owned from the call on; its storage is released exactly once, on
// every path.
class OwnedText {
public:
    explicit OwnedText(const HyperparametersRecord& record) : record_(record) {}
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;
    ~OwnedText() { release(); }

    void release() noexcept {
        if (record_.capacity != 0) {
            vek::host_release(const_cast<char*>(record_.data), record_.capacity, 1);
            record_.capacity = 0;
        }
    }

    const char* data() const { return record_.data; }
    std::uint64_t length() const { return record_.length; }

private:
    HyperparametersRecord record_;
};

ErrorValue* guarded_entry(const vek::satisfiability::Challenge& challenge,
                          const vek::SaveSolution& save_solution,
                          const HyperparametersRecord& hyperparameters) {
    std::optional<vek::HyperparametersMap> map;
    if (hyperparameters.capacity != vek::hyperparameters_absent) {
        OwnedText text(hyperparameters);
        map.emplace(vek::parse_hyperparameters(text.data(), text.length()));
        text.release();
    }
    // The solver reads no hyperparameters yet, and its parameter still has the JSON
    // library's object type, whose name is part of the solver's function names and so of
    // every run's signature. It gets no map until it takes vek::HyperparametersMap.
    return vek::kelvane::solve_challenge(challenge, save_solution, nullptr);
}

} // namespace

// The prototypes, with what each argument means, are in entry/include/boundary/entry_point.hpp.
extern "C" {

ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                        const std::uint64_t* operations,
                        const HyperparametersRecord* hyperparameters) {
    try {
        const vek::SaveSolution save_solution{context, vek::save_solution_in(operations)};
        return guarded_entry(*challenge, save_solution, *hyperparameters);
    } catch (...) {
        return vek::make_error(vek::names::panic_message);
    }
}

void help() {
    vek::kelvane::help();
}

} // extern "C"
