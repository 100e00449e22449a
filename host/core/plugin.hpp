// Loading a solver plug-in and calling across its boundary.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "entry/include/boundary/values.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vek::host {

// The exported counters of a loaded plug-in; a pointer is null when the plug-in does not
// export that word.
struct Counters {
    std::int64_t* fuel_remaining = nullptr;
    std::uint64_t* runtime_signature = nullptr;
    std::int64_t* curr_memory_usage = nullptr;
    std::int64_t* total_memory_usage = nullptr;
    std::int64_t* max_memory_usage = nullptr;
};

class Plugin {
public:
    // Takes a path; loads the library with RTLD_NOW | RTLD_LOCAL. Throws InputError
    // with the loader's message when it cannot be loaded or lacks entry_point or help.
    explicit Plugin(const std::string& path);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    ~Plugin();

    EntryPointFn entry_point() const { return entry_point_; }
    void help() const { help_(); }
    const Counters& counters() const { return counters_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    EntryPointFn entry_point_ = nullptr;
    HelpFn help_ = nullptr;
    Counters counters_;
};

// What one entry_point call produced, as seen by the host.
struct CallResult {
    std::vector<std::vector<std::uint8_t>> reports; // every assignment, in order
    std::optional<std::string> error;               // the returned error's message
};

// Takes the plug-in, an instance and an optional hyperparameters text (copied into
// host-allocated storage whose ownership passes to the plug-in); calls entry_point,
// collects every report, releases the returned error value. `on_report`, when set, also
// sees each report as it arrives.
CallResult
call_entry_point(const Plugin& plugin, const satisfiability::Challenge& challenge,
                 const std::optional<std::string>& hyperparameters,
                 const std::function<void(const std::vector<std::uint8_t>&)>& on_report = {});

} // namespace vek::host
