// Reading an instance within its limits: the deadline a time limit gives, the time-out
// that a passed deadline ends every kind of read with (an input error of its own kind, so
// that a batch can record it as a time-out), and the memory an instance may take.
#include "host/readers/instance_io.hpp"
#include "host/readers/read_limits.hpp"

#include "tests/support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace vek::host {
namespace {

using Clock = std::chrono::steady_clock;

// Checks that a ReadLimits holds a read to its time and its memory. read_limits_for turns seconds
// and a start into a deadline, and read_instance_file then gets the limits with a file or a named
// pipe that the fixture makes in its scratch folder. The deadlines are either already past or ten
// minutes off, so no test sleeps to let time run out. Time-outs are told apart by their type and
// refusals for memory by their text; the base class asserted here lets one handler for InputError
// take both.
static_assert(std::is_base_of_v<InputError, ReadTimedOut>,
              "a time-out is an input error that callers may tell apart");

// Zero seconds gives no deadline, and a huge limit is cut to 1,000,000,000 s: 1e300 s does not fit
// the clock's integer duration, so converting it uncut would have no defined result.
TEST(ReadLimitsFor, TheDeadlineIsTheTimeLimitAfterTheStart) {
    const Clock::time_point start = Clock::now();
    struct Case {
        double seconds;
        std::optional<Clock::duration> after; // none: no deadline
    };
    for (const Case& c : {
             Case{0, std::nullopt}, Case{2, std::chrono::seconds(2)},
             Case{0.25, std::chrono::milliseconds(250)},
             Case{1e300, std::chrono::seconds(1'000'000'000)}, // no overflow
         }) {
        SCOPED_TRACE(c.seconds);
        const ReadLimits limits = read_limits_for(64 << 20, c.seconds, start);
        EXPECT_EQ(limits.memory, 64u << 20);
        ASSERT_EQ(limits.deadline.has_value(), c.after.has_value());
        if (c.after) {
            // The comparison is exact: 0.25 has an exact binary form, so it must come out as 250
            // ms with nothing lost to rounding.
            EXPECT_EQ(*limits.deadline - start, *c.after);
            EXPECT_EQ(limits.timeout_seconds, c.seconds);
        }
    }
}

class ReadWithinLimits : public test::ScratchDirTest {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before a test opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string fifo() {
        const std::string path = (dir_ / "pipe").string();
        // mkfifo fails if the name exists, so a test can call this once. EXPECT is used because
        // ASSERT needs a function that returns void.
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        return path;
    }
};

TEST_F(ReadWithinLimits, PassedDeadlineEndsTheReadAsATimeOut) {
    // A time limit of 1 s that began 2 s ago: its deadline has passed, whatever the file.
    const ReadLimits passed = read_limits_for(0, 1, Clock::now() - std::chrono::seconds(2));
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"regular file", write("f.cnf", "p cnf 1 1\n1 0\n")},
        // Nobody opens it for writing: neither open nor the first read may wait for ever.
        {"unopened pipe", fifo()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read_instance_file(c.path, {}, nullptr, passed);
            ADD_FAILURE() << "read past its deadline";
        } catch (const ReadTimedOut& e) {
            const std::string said = e.what();
            EXPECT_EQ(said.rfind(c.path + ": ", 0), 0u) << said;
            EXPECT_NE(said.find("was not read within the time limit of 1 s"), std::string::npos)
                << said;
            EXPECT_NE(said.find("raise --timeout"), std::string::npos) << said;
        }
    }
}

TEST_F(ReadWithinLimits, FileOrPipeThatEndsBeforeTheDeadlineIsRead) {
    const std::string text = "p cnf 2 2\n1 -2 0\n2 0\n";
    const ReadLimits limits = read_limits_for(0, 600, Clock::now());
    EXPECT_EQ(read_instance_file(write("f.cnf", text), {}, nullptr, limits).clauses.size(), 2u);
    const std::string pipe = fifo();
    // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own
    // thread. It holds pipe and text by reference, and both outlive it because the test joins on
    // either way out.
    std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << text; });
    std::size_t clauses = 0;
    try {
        clauses = read_instance_file(pipe, {}, nullptr, limits).clauses.size();
    } catch (...) {
        // Destroying a thread that is still joinable calls std::terminate, so it is joined before
        // the exception leaves.
        writer.join();
        throw;
    }
    writer.join();
    EXPECT_EQ(clauses, 2u);
}

// The long texts are themselves under 1 MiB (300,000 times "1 " is 600,000 bytes, the JSON clauses
// 239,999), so what passes the limit is the clauses in memory, not the size of the file.
TEST_F(ReadWithinLimits, InstanceBeyondTheMemoryIsRefusedAsSoonAsItShows) {
    constexpr std::uint64_t mib = 1 << 20;
    std::string json_clauses;
    for (int i = 0; i < 60'000; ++i) {
        json_clauses += i == 0 ? "[1]" : ",[1]";
    }
    std::string long_clause;
    for (int i = 0; i < 300'000; ++i) {
        long_clause += "1 ";
    }
    struct Case {
        const char* name;
        std::string text;
        const char* says; // empty: read
    };
    const Case cases[] = {
        {"within", "p cnf 3 2\n1 2 3 0\n-1 0\n", ""},
        {"header beyond the limit", "p cnf 10 100000\n1 0\n",
         "more than the memory limit of 1 MiB (raise --memory-limit"},
        {"one clause beyond the limit", "p cnf 1 1\n" + long_clause + "0\n",
         "f.txt:2: the clauses up to here need more than the 1 MiB of memory"},
        {"JSON clauses beyond the limit",
         R"({"seed":")" + std::string(64, '0') + R"(","num_variables":1,"clauses":[)" +
             json_clauses + "]}",
         "need more than the 1 MiB of memory that the instance may take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("f.txt", c.text);
        ReadLimits limits;
        limits.memory = mib;
        if (*c.says == '\0') {
            EXPECT_NO_THROW(read_instance_file(path, {}, nullptr, limits));
            continue;
        }
        try {
            read_instance_file(path, {}, nullptr, limits);
            ADD_FAILURE() << "read beyond its memory";
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace vek::host
