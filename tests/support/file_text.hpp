// Reading a whole file from a test.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vek::test {

// Takes a path; returns the file's bytes, empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace vek::test
