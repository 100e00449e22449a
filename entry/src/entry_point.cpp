// The plug-in's two exported functions. They call the algorithm that the build names
// (vek_add_plugin in cmake/plugin.cmake): VEK_ALGORITHM is its namespace under vek, and
// VEK_ALGORITHM_HEADER the header that declares its solve_challenge and help. Without
// them (the fuzz targets, which link these sources directly) the algorithm is kelvane.
#include "entry/include/boundary/entry_point.hpp"
#ifndef VEK_ALGORITHM
#define VEK_ALGORITHM kelvane
#define VEK_ALGORITHM_HEADER "algorithms/src/satisfiability/kelvane/mod.hpp"
#endif
#include VEK_ALGORITHM_HEADER
#include "entry/hyperparameters/hyperparameters.hpp"
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/names.hpp"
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
    return vek::VEK_ALGORITHM::solve_challenge(challenge, save_solution, map ? &*map : nullptr);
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
    vek::VEK_ALGORITHM::help();
}

} // extern "C"
