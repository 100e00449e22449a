// The instrumented IR passes LLVM's verifier when the pass runs on its own in opt (release
// builds of clang skip the verifier after the pass pipeline).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Takes a command; returns its exit status and standard output.
std::pair<int, std::string> run(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, ""};
    }
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) != 0;) {
        output.append(buffer, n);
    }
    return {pclose(pipe), output};
}

TEST(InstrumentedIr, VerifiesAtEveryOptimisationLevel) {
    for (const char* ir : {VEK_FIXTURE_IR_O0, VEK_FIXTURE_IR_O2}) {
        SCOPED_TRACE(ir);
        const auto [status, output] =
            run(std::string(VEK_OPT) + " -load-pass-plugin=" + VEK_PASS_PLUGIN +
                " -passes=vek-accounting,verify -S " + ir + " -o - 2>&1");
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("call void @__commit_tls()"), std::string::npos);
        EXPECT_NE(output.find("atomicrmw max i64* @__max_memory_usage"), std::string::npos);
    }
}

} // namespace
