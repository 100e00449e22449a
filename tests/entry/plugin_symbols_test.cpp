// The plug-in's dynamic symbol table: exactly the allowed exports, the host allocator
// among its imports and no import outside the allow-list (in particular no allocation
// function of the C or C++ library); and a host without the allocator cannot load it.
// The expected names are the boundary's own constants, so the test compares the built
// library against the source of truth that the version script is generated from.
#include "entry/include/boundary/names.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> run_lines(const std::string& command) {
    std::set<std::string> lines;
    std::istringstream output(vek::test::run_shell(command).out);
    for (std::string line; std::getline(output, line);) {
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.insert(line);
        }
    }
    return lines;
}

// Symbol names without their version suffix.
std::set<std::string> dynamic_symbols(const char* which) {
    std::set<std::string> names;
    for (const std::string& s :
         run_lines(std::string("nm -D --format=just-symbols ") + which + " " + VEK_PLUGIN_PATH)) {
        names.insert(s.substr(0, s.find('@')));
    }
    return names;
}

TEST(PluginSymbols, ExportsExactlyTheBoundary) {
    const std::set<std::string> allowed(std::begin(vek::names::plugin_exports),
                                        std::end(vek::names::plugin_exports));
    const std::set<std::string> exported = dynamic_symbols("--defined-only");
    for (const std::string& s : allowed) {
        EXPECT_TRUE(exported.count(s)) << s << " is not exported";
    }
    for (const std::string& s : exported) {
        EXPECT_TRUE(allowed.count(s)) << "unexpected export " << s;
    }
}

TEST(PluginSymbols, ImportsOnlyWhatTheAllowListNames) {
    std::set<std::string> allowed;
    std::ifstream list(VEK_ALLOWED_IMPORTS);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line[0] != '#') {
            allowed.insert(line);
        }
    }
    ASSERT_FALSE(allowed.empty());
    const std::set<std::string> imported = dynamic_symbols("--undefined-only");
    for (const char* host : vek::names::host_exports) {
        EXPECT_TRUE(imported.count(host)) << host << " is not imported";
        allowed.insert(host);
    }
    for (const std::string& s : imported) {
        EXPECT_TRUE(allowed.count(s)) << "import outside the allow-list: " << s;
    }
}

TEST(PluginSymbols, HostWithoutTheAllocatorCannotLoadIt) {
    const std::string command = std::string(VEK_BARE_HOST) + " " + VEK_PLUGIN_PATH;
    const std::set<std::string> out = run_lines(command);
    ASSERT_EQ(out.size(), 1u);
    bool names_a_host_symbol = false;
    for (const char* host : vek::names::host_exports) {
        names_a_host_symbol |=
            out.begin()->find(std::string("undefined symbol: ") + host) != std::string::npos;
    }
    EXPECT_TRUE(names_a_host_symbol) << *out.begin();
}

} // namespace
