// Where the kit that came with this vek is: the package folder of an installation
// (../lib/cmake/vek from the executable) or the kit folder of the build tree that vek
// was built in (beside the executable).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vek::host::kit {

// The folders that may hold the kit's vekConfig.cmake, in the order they are searched.
std::vector<std::string> kit_search_folders();

// The first folder of kit_search_folders() that holds vekConfig.cmake, if any.
std::optional<std::string> kit_package_folder();

} // namespace vek::host::kit
