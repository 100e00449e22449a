// vek installed with `cmake --install` into a fresh prefix, run from there: the main job
// runs on the installed plug-in, a plug-in given by name is found in lib/vek, and a vek
// copied away from its plug-ins says where it looked.
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace vek {
namespace {

namespace fs = std::filesystem;
using test::ProcessRun;
using test::run_shell;

class Installed : public ::testing::Test {
protected:
    // One prefix per test process (CTest runs the tests of this file in parallel).
    static void SetUpTestSuite() {
        prefix_ = fs::temp_directory_path() / ("vek-install-" + std::to_string(getpid()));
        fs::remove_all(prefix_);
        install_ = run_shell(std::string(VEK_CMAKE_COMMAND) + " --install " + VEK_BUILD_DIR +
                             " --prefix " + prefix_.string());
    }
    static void TearDownTestSuite() { fs::remove_all(prefix_); }

    void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.out; }

    static std::string vek() { return (prefix_ / "bin" / "vek").string(); }
    static fs::path plugins() { return prefix_ / "lib" / "vek"; }

    static inline fs::path prefix_;
    static inline ProcessRun install_;
};

TEST_F(Installed, PutsVekInBinAndThePluginsInLibVek) {
    EXPECT_TRUE(fs::is_regular_file(vek()));
    EXPECT_TRUE(fs::is_regular_file(plugins() / "libkelvane.so"));
#ifdef VEK_PLAIN_PLUGIN_NAME
    EXPECT_TRUE(fs::is_regular_file(plugins() / VEK_PLAIN_PLUGIN_NAME));
#endif
    const ProcessRun version = run_shell(vek() + " --version");
    EXPECT_EQ(version.status, 0) << version.out;
    EXPECT_NE(version.out.find(std::string("vek ") + VEK_EXPECTED_VERSION), std::string::npos);
    const std::string plugin = (plugins() / "libkelvane.so").string();
    EXPECT_NE(version.out.find("plug-in " + plugin), std::string::npos) << version.out;
    EXPECT_NE(version.out.find(test::sha256sum(plugin)), std::string::npos) << version.out;
}

TEST_F(Installed, MainJobRunsAndExitsZero) {
    const ProcessRun run = run_shell(vek() + " batch");
    EXPECT_EQ(run.status, 0) << run.out;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(run.out, counts,
                                  std::regex("\n([0-9]+) instances, ([0-9]+) run now, 0 already")))
        << run.out;
    EXPECT_GT(std::stoul(counts[1]), 1u);
    EXPECT_EQ(counts[1], counts[2]);
    EXPECT_NE(run.out.find("solved fraction"), std::string::npos);
    EXPECT_NE(run.out.find("failed                  0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("give --out FILE"), std::string::npos);
}

TEST_F(Installed, PluginGivenByNameIsFoundInLibVek) {
    std::vector<std::string> names = {"libkelvane.so"};
#ifdef VEK_PLAIN_PLUGIN_NAME
    names.push_back(VEK_PLAIN_PLUGIN_NAME);
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fs::path out = prefix_ / (name + ".jsonl");
        const ProcessRun run =
            run_shell(vek() + " batch -q --plugin " + name +
                      " --variables 20 --seeds 0..3 --fuel 1000000 --out " + out.string());
        EXPECT_EQ(run.status, 0) << run.out;
        std::ifstream in(out);
        std::size_t lines = 0;
        const std::string plugin_field = "\"plugin\":\"" + (plugins() / name).string() + "\"";
        for (std::string line; std::getline(in, line); ++lines) {
            EXPECT_NE(line.find(plugin_field), std::string::npos) << line;
        }
        EXPECT_EQ(lines, 4u);
    }
}

TEST_F(Installed, CopiedAwayFromItsPluginsVekSaysWhereItLooked) {
    // Outside the prefix, where neither the folder of the copy nor its ../lib/vek holds
    // a plug-in.
    const fs::path alone = prefix_.string() + "-alone/bin";
    fs::remove_all(alone.parent_path());
    fs::create_directories(alone);
    fs::copy_file(vek(), alone / "vek");
    const std::string copy = (alone / "vek").string();
    struct Case {
        std::string arguments;
        int status;
    };
    const Case cases[] = {
        {"batch -q", 2},
        {"batch -q --plugin libkelvane.so --variables 20 --seeds 0..1", 2},
        {"solve --variables 20", 2},
        {"plugin-help", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProcessRun run = run_shell(copy + " " + c.arguments);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find("plug-in 'libkelvane.so' not found in " + alone.string() + " or " +
                               (alone.parent_path() / "lib" / "vek").string()),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("--plugin"), std::string::npos);
    }
    // A path is taken as given: the installed plug-in loads from the copy.
    const ProcessRun by_path = run_shell(copy + " solve --variables 20 --plugin " +
                                         (plugins() / "libkelvane.so").string());
    EXPECT_EQ(by_path.status, 0) << by_path.out;
    // --version still answers, and says what is missing.
    const ProcessRun version = run_shell(copy + " --version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.out.find("not found"), std::string::npos) << version.out;
    fs::remove_all(alone.parent_path());
}

} // namespace
} // namespace vek
