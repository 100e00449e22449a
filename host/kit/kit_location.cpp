/*
 * Derives the candidate folders from where the executable lies and picks the first that holds the
 * package file, so an installation wins over a build tree.
 */
#include "host/kit/kit_location.hpp"

#include "host/core/plugin_location.hpp"

#include <filesystem>
#include <system_error>

namespace vek::host::kit {

std::vector<std::string> kit_search_folders() {
    const std::filesystem::path here = executable_folder();
    if (here.empty()) {
        return {};
    }
    // Both relative paths come from the install rules (cmake/kit.cmake).
    return {(here / VEK_PACKAGE_FOLDER_FROM_BIN).lexically_normal().string(),
            (here / VEK_BUILD_KIT_FOLDER_NAME).string()};
}

std::optional<std::string> kit_package_folder() {
    for (const std::string& folder : kit_search_folders()) {
        std::error_code ec;
        // The error_code overload makes a folder that cannot be examined count as a miss instead
        // of throwing.
        if (std::filesystem::is_regular_file(std::filesystem::path(folder) / "vekConfig.cmake",
                                             ec)) {
            return folder;
        }
    }
    return std::nullopt;
}

} // namespace vek::host::kit
