/*
 * Turns a --plugin text into a path to load, trying folders derived from the running executable's
 * location rather than from the current folder.
 */
#include "host/core/plugin_location.hpp"

#include "host/errors/errors.hpp"

#include <unistd.h>

#include <climits>
#include <filesystem>

namespace vek::host {

std::filesystem::path executable_folder() {
    char buffer[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return {};
    }
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n))).parent_path();
}

std::vector<std::string> plugin_search_folders() {
    const std::filesystem::path here = executable_folder();
    if (here.empty()) {
        // Without the executable's location, the current folder is the only one left to search.
        return {"."};
    }
    // VEK_PLUGIN_FOLDER_FROM_BIN comes from the install rules (host/CMakeLists.txt).
    return {here.string(), (here / VEK_PLUGIN_FOLDER_FROM_BIN).lexically_normal().string()};
}

std::string locate_plugin(const std::string& name_or_path) {
    if (name_or_path.find('/') != std::string::npos) {
        return name_or_path;
    }
    const std::vector<std::string> folders = plugin_search_folders();
    std::string searched;
    for (const std::string& folder : folders) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name_or_path;
        std::error_code ec;
        // With the error_code, a candidate that cannot be examined counts as absent and the search
        // goes on to the next folder.
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate.string();
        }
        searched += (searched.empty() ? "" : " or ") + folder;
    }
    throw InputError("plug-in '" + name_or_path + "' not found in " + searched +
                     ": install vek with its plug-ins, or give the plug-in's path with --plugin");
}

} // namespace vek::host
