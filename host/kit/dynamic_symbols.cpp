/*
 * Reads a whole library into memory, checks its ELF header, then walks the section headers to
 * every dynamic symbol table and sorts the names into defined and undefined. Each structure and
 * each character of a name is fetched through read_at, so a truncated file ends in an exception.
 */
#include "host/kit/dynamic_symbols.hpp"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace vek::host::kit {
namespace {

template <class T>
T read_at(const std::vector<char>& bytes, std::uint64_t offset, const std::string& path) {
    // Testing offset first keeps the subtraction from wrapping below zero. A 64-byte file just
    // holds an Elf64_Ehdr at offset 0, as 64 - 0 is not below 64.
    if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) {
        throw std::runtime_error(path + ": the ELF file is cut short");
    }
    // Copied out because an offset in the file need not be aligned for T.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

} // namespace

DynamicSymbols read_dynamic_symbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const auto header = read_at<Elf64_Ehdr>(bytes, 0, path);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_type != ET_DYN) {
        throw std::runtime_error(path + " is not a 64-bit little-endian ELF shared library");
    }
    DynamicSymbols out;
    bool found = false;
    for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
        const auto section =
            read_at<Elf64_Shdr>(bytes, header.e_shoff + i * sizeof(Elf64_Shdr), path);
        if (section.sh_type != SHT_DYNSYM) {
            continue;
        }
        found = true;
        // sh_link of a symbol table is the section index of the string table holding its names.
        const auto strings = read_at<Elf64_Shdr>(
            bytes, header.e_shoff + std::uint64_t{section.sh_link} * sizeof(Elf64_Shdr), path);
        // Entry 0 is the null symbol.
        for (std::uint64_t k = 1; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
            const auto symbol =
                read_at<Elf64_Sym>(bytes, section.sh_offset + k * sizeof(Elf64_Sym), path);
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            // Local symbols take no part in linking between libraries.
            if (binding != STB_GLOBAL && binding != STB_WEAK) {
                continue;
            }
            std::string name;
            // st_name is an offset into the string table, and the name runs to its NUL.
            for (std::uint64_t at = strings.sh_offset + symbol.st_name;; ++at) {
                const char c = read_at<char>(bytes, at, path);
                if (c == '\0') {
                    break;
                }
                name += c;
            }
            (symbol.st_shndx == SHN_UNDEF ? out.undefined : out.defined).insert(name);
        }
    }
    if (!found) {
        throw std::runtime_error(path + " has no dynamic symbol table");
    }
    return out;
}

} // namespace vek::host::kit
