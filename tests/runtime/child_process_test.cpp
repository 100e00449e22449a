// The child runner's reading of a descriptor: everything up to end of file, and a read
// error that persists ends the read with that error instead of retrying forever.
#include "tests/runtime/child_process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vek::test {
namespace {

TEST(ChildProcess, ReadToEndReturnsEverythingWritten) {
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const std::string text(10000, 'x'); // more than one read's worth
    ASSERT_EQ(write(channel[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(channel[1]);
    EXPECT_EQ(read_to_end(channel[0]), text);
    close(channel[0]);
}

TEST(ChildProcess, ReadToEndStopsOnAPersistentError) {
    // Reading a directory fails with EISDIR on every attempt.
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    try {
        read_to_end(directory);
        ADD_FAILURE() << "reading a directory did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("read failed"), std::string::npos) << e.what();
    }
    close(directory);
}

} // namespace
} // namespace vek::test
