// The wait that a running solve asks for before its deadline: always a valid poll
// timeout, however long the limit, and the child is killed once the deadline has passed.
#include "host/core/supervisor.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vek::host {
namespace {

using std::chrono::steady_clock;

TEST(RunDeadline, WaitsStayWithinPollRangeAndTheDeadlineKills) {
    struct Case {
        double timeout_seconds;
        double later_seconds; // when to check, after the start
        int least_ms;         // the wait asked for, or -1 when none
        int most_ms;
    };
    const int longest = RunningSolve::max_poll_milliseconds;
    // A wait is checked from a moment taken before the run starts, so that it is at least
    // the time left; the time the start itself takes (a fork, on a loaded machine) may add
    // to it, up to the slack.
    const int slack = 250;
    const Case cases[] = {
        {0, 0, -1, -1},                         // no limit: wait for the child alone
        {2.5, 0, 2500, 2500 + slack},           // the time left, rounded up
        {2.5, 2, 500, 500 + slack},             // less of it later
        {2.5e6, 0, longest, longest},           // weeks: the int milliseconds would wrap negative
        {1e300, 0, longest, longest},           // beyond the clock's range
        {2.5e6, 2.5e6 - 1, 1000, 1000 + slack}, // near the end of a long limit
        {2.5, 2.5, -1, -1},                     // the deadline itself: killed
        {2.5e6, 2.5e6 + 1, -1, -1},             // past a long one: killed
    };
    const satisfiability::Challenge instance;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.timeout_seconds << " s, checked at +" << c.later_seconds << " s");
        RunRequest request;
        request.plugin_path = "/nonexistent/plugin.so"; // the child fails at once, unread
        request.timeout_seconds = c.timeout_seconds;
        const bool killed = c.timeout_seconds > 0 && c.least_ms < 0;
        const auto before = steady_clock::now();
        RunningSolve run(request, [&]() -> const satisfiability::Challenge& { return instance; });
        // A kill is checked from a moment after the start, so that the deadline is surely
        // reached when due.
        const auto at = (killed ? steady_clock::now() : before) +
                        std::chrono::duration_cast<steady_clock::duration>(
                            std::chrono::duration<double>(c.later_seconds));
        const int wait = run.check_deadline(at);
        EXPECT_GE(wait, c.least_ms);
        EXPECT_LE(wait, c.most_ms);
        EXPECT_EQ(run.finished(), killed);
        while (!run.finished()) {
            run.read_ready(run.records_fd() >= 0 ? run.records_fd() : run.output_fd());
        }
        EXPECT_EQ(run.finish().end == ChildEnd::timed_out, killed);
    }
}

} // namespace
} // namespace vek::host
