// A fresh, empty folder for every test of a fixture: made before the test, removed after
// it. Its name holds the suite, the test and the process, so that tests run in parallel
// (ctest -j, or two builds at once) never share a folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace vek::test {

class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("vek-") + info->test_suite_name() + "-" +
                           std::to_string(::getpid()) + "-" + info->name();
        // Parameterised tests have a '/' in their names.
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
};

} // namespace vek::test
