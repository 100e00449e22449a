// The plug-in's two exported functions.
#include "algorithms/src/satisfiability/kelvane/mod.hpp"
#include "entry/src/boundary.hpp"
#include "entry/src/hyperparameters.hpp"
#include "entry/src/json_resource.hpp"
#include "runtime/failure.hpp"

#include <boost/json/value.hpp>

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
    vek::HostJsonResource resource;
    boost::json::storage_ptr storage(&resource);
    std::optional<boost::json::value> map;
    if (hyperparameters.capacity != vek::hyperparameters_absent) {
        OwnedText text(hyperparameters);
        map.emplace(vek::parse_hyperparameters(text.data(), text.length(), storage));
        text.release();
    }
    return vek::kelvane::solve_challenge(challenge, save_solution,
                                         map ? &map->get_object() : nullptr);
}

} // namespace

extern "C" {

// Solves one instance. Arguments: the host's Challenge, the callback's context, its
// operation table (word 5 is save_solution) and the hyperparameters record. Returns 0
// or an error value that the host owns; no failure escapes.
__attribute__((visibility("default"))) ErrorValue*
entry_point(const vek::satisfiability::Challenge* challenge, void* context,
            const std::uint64_t* operations, const HyperparametersRecord* hyperparameters) {
    try {
        const vek::SaveSolution save_solution{context,
                                              reinterpret_cast<vek::SaveSolutionFn>(operations[5])};
        return guarded_entry(*challenge, save_solution, *hyperparameters);
    } catch (...) {
        return vek::make_error("Panic occurred calling solve_challenge");
    }
}

__attribute__((visibility("default"))) void help() {
    vek::kelvane::help();
}

} // extern "C"
