// The tests' process runner: each output kept apart (or joined), the exit status or the
// signal, a piece of the test run in a child; and its reading of a descriptor: everything
// up to end of file, and a read error that persists ends the read with that error instead
// of retrying forever.
#include "tests/support/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vek::test {
namespace {

TEST(ChildProcess, KeepsEachOutputAndHowTheChildEnded) {
    struct Case {
        const char* script;
        bool join_err;
        ProcessRun expected;
    };
    const Case cases[] = {
        {"echo out; echo err >&2; exit 5", false, {true, 5, 0, "out\n", "err\n"}},
        {"echo out; echo err >&2", true, {true, 0, 0, "out\nerr\n", ""}},
        {"echo before; kill -TERM $$", false, {false, -1, SIGTERM, "before\n", ""}},
        {"head -c 200000 /dev/zero | tr '\\0' x; head -c 100000 /dev/zero | tr '\\0' y >&2",
         false,
         {true, 0, 0, std::string(200000, 'x'), std::string(100000, 'y')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ProcessOptions options;
        options.join_err = c.join_err;
        const ProcessRun run = run_program({"/bin/sh", "-c", c.script}, options);
        EXPECT_EQ(run.exited, c.expected.exited);
        EXPECT_EQ(run.status, c.expected.status);
        EXPECT_EQ(run.signal, c.expected.signal);
        EXPECT_EQ(run.out, c.expected.out);
        EXPECT_EQ(run.err, c.expected.err);
    }
}

TEST(ChildProcess, RunsInTheGivenFolderWithTheGivenEnvironment) {
    ProcessOptions options;
    options.dir = "/";
    options.environment = std::vector<std::string>{"ONLY=this"};
    const ProcessRun run =
        run_program({"/bin/sh", "-c", "pwd; env | grep -v '^PWD=' | sort"}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "/");
    EXPECT_NE(run.out.find("ONLY=this\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("HOME="), std::string::npos) << run.out;
}

TEST(ChildProcess, ABodyHandsBackItsTextOrEndsWithStatusThree) {
    const ProcessRun returned = run_in_child([] { return std::string("12 34 "); });
    EXPECT_TRUE(returned.exited && returned.status == 0);
    EXPECT_EQ(returned.out, "12 34 ");
    const ProcessRun thrown = run_in_child([]() -> std::string { throw 1; });
    EXPECT_EQ(thrown.status, 3);
    const ProcessRun exited = run_in_child([]() -> std::string { std::exit(87); });
    EXPECT_EQ(exited.status, 87);
}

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
