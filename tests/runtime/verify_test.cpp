// The instrumented IR passes LLVM's verifier when the pass runs on its own in opt (release
// builds of clang skip the verifier after the pass pipeline).
#include "entry/include/boundary/names.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Takes a command; returns its exit status and its output.
std::pair<int, std::string> run(const std::string& command) {
    const vek::test::ProcessRun run = vek::test::run_shell(command);
    return {run.status, run.out};
}

TEST(InstrumentedIr, VerifiesAtEveryOptimisationLevel) {
    for (const char* ir : {VEK_FIXTURE_IR_O0, VEK_FIXTURE_IR_O2}) {
        SCOPED_TRACE(ir);
        // verify comes after vek-accounting in the pipeline and so sees its result; 2>&1 puts
        // opt's messages into output, which a failed check prints.
        const auto [status, output] =
            run(std::string(VEK_OPT) + " -load-pass-plugin=" + VEK_PASS_PLUGIN +
                " -passes=vek-accounting,verify -S " + ir + " -o - 2>&1");
        EXPECT_EQ(status, 0) << output;
        const std::string commit = std::string("call void @") + vek::names::commit_tls + "()";
        // The i64* spelling matches an opt that prints typed pointers; one that prints opaque
        // pointers writes ptr instead.
        const std::string peak = std::string("atomicrmw max i64* @") + vek::names::max_memory_usage;
        // IR that the pass left alone could verify too, so these two searches show that the
        // instrumentation is there.
        EXPECT_NE(output.find(commit), std::string::npos);
        EXPECT_NE(output.find(peak), std::string::npos);
    }
}

// Takes instrumented IR; returns the attribute groups that its function definitions use.
std::set<std::string> definition_attribute_groups(const std::string& ir) {
    std::set<std::string> groups;
    // Matches a whole define line and captures its group: "define i64 @f(i64 %n) #3 {" gives #3.
    // Declarations, and definitions without a group, do not match.
    const std::regex definition(R"(^define [^\n]*\) [^{]*(#[0-9]+)[^\n]*\{$)");
    std::istringstream lines(ir);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, definition)) {
            groups.insert(match[1]);
        }
    }
    return groups;
}

// The pass adds counter writes and atomic updates, and running out of fuel ends the process, so a
// kept claim such as readnone or willreturn would mislead LLVM's optimiser.
TEST(InstrumentedIr, NoDefinitionClaimsToHaveNoMemoryEffects) {
    const auto [status, output] =
        run(std::string(VEK_OPT) + " -load-pass-plugin=" + VEK_PASS_PLUGIN +
            " -passes=vek-accounting -S " + VEK_FIXTURE_IR_O2 + " -o - 2>&1");
    ASSERT_EQ(status, 0) << output;
    const std::set<std::string> groups = definition_attribute_groups(output);
    // With no group the loops below would check nothing and pass.
    ASSERT_FALSE(groups.empty());
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        for (const std::string& group : groups) {
            // Skips lines that do not start with this group; the " = {" keeps #1 from matching
            // #12.
            if (line.rfind("attributes " + group + " = {", 0) != 0) {
                continue;
            }
            for (const char* claim :
                 {" readnone", " readonly", " writeonly", " argmemonly", " inaccessiblememonly",
                  " willreturn", " nosync", " nofree"}) {
                EXPECT_EQ(line.find(claim), std::string::npos) << line;
            }
        }
    }
}

TEST(InstrumentedPlugin, UsesNoDynamicTlsAndRegistersNoExitHandlers) {
    const auto [status, output] = run(std::string("nm -D --undefined-only ") + VEK_PLUGIN_PATH);
    // Empty output from a failed nm would pass both searches.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(output.find("__tls_get_addr"), std::string::npos);
    // The search also finds __cxa_atexit, which contains this name.
    EXPECT_EQ(output.find("atexit"), std::string::npos);
}

} // namespace
