// The dynamic symbol table of a shared library, read from its ELF file: what it exports
// and what it imports, as the loader sees them.
#pragma once

#include <set>
#include <string>

namespace vek::host::kit {

struct DynamicSymbols {
    std::set<std::string> defined;   // global or weak symbols the library defines
    std::set<std::string> undefined; // symbols it needs from elsewhere (weak ones too)
};

// Takes the path of a 64-bit little-endian ELF shared library; returns its dynamic
// symbols, names without their version. Throws std::runtime_error naming the file and
// what is wrong when it cannot be read or is no such library.
DynamicSymbols read_dynamic_symbols(const std::string& path);

} // namespace vek::host::kit
