// A profiling build (lib<NAME>_profile.so) loaded in the parent, with the shared area its
// counters go to: loaded before any solve forks, so that each child's plug-in is this
// same mapping (its dlopen of the path finds it loaded), writes its calling-context nodes
// into the area, and names its function records at addresses that are the parent's too.
// The records are read from the parent's own copy, which no child can change; the nodes
// are checked against the area's bounds before they are read.
#pragma once

#include "host/profile/profile.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vek::profile {
struct AreaHeader;
}

namespace vek::host {

// Takes a plug-in path; returns the path of its profiling build: lib<NAME>_profile.so
// beside lib<NAME>.so (a path that already names a profiling build comes back unchanged).
std::string profiling_build_path(const std::string& plugin_path);

class ProfilingBuild {
public:
    // Takes the profiling build's path and the area's size in bytes. Loads it, maps the
    // area and points the build's area word at it. Throws InputError when the file does
    // not load or is no profiling build, RunFailure when the area cannot be mapped.
    ProfilingBuild(const std::string& path, std::uint64_t area_bytes);
    ProfilingBuild(const ProfilingBuild&) = delete;
    ProfilingBuild& operator=(const ProfilingBuild&) = delete;
    ~ProfilingBuild();

    const std::string& path() const { return path_; }

    // Clears what the last solve left in the area.
    void reset();

    // What the last solve's counters say.
    struct Reading {
        Profile profile;
        std::uint64_t lost_contexts = 0; // contexts that did not fit in the area
        std::optional<std::int64_t> remaining_at_exhaustion; // set when the fuel ran out
    };
    // Reads the area. Throws RunFailure when it is not what a profiling build writes (a
    // node out of bounds or of an unknown function: the plug-in wrote over it).
    Reading read() const;

private:
    std::string path_;
    void* handle_ = nullptr;
    void* library_base_ = nullptr; // where the loader put the library
    profile::AreaHeader* area_ = nullptr;
    std::uint64_t area_bytes_ = 0;
};

// The area's size by default: room for millions of contexts; only the pages used are
// ever backed by memory.
inline constexpr std::uint64_t default_profile_area_bytes = std::uint64_t{1} << 30;

} // namespace vek::host
