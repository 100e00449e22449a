// The child's records as the parent parses them: whatever the child sent arrives whole,
// a record torn by the child's death is dropped, and bytes that are no records at all
// never harm the parent.
#include "host/core/child_protocol.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace vek::host {
namespace {

// Builds one record by hand: a tag byte, the payload's length as 8 bytes in the machine's own byte
// order, then the payload. The header is thus 9 bytes, which is what the cut-off cases below rely
// on.
std::string record(ChildTag tag, const std::string& payload) {
    std::string bytes(1, static_cast<char>(tag));
    const std::uint64_t size = payload.size();
    bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
    return bytes + payload;
}

// The 8 raw bytes serve both as a budget payload and as a forged length: word(-5) read as unsigned
// is 2^64 - 5.
std::string word(std::int64_t value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// What the child writes is what the parent reads (through a real pipe).
TEST(ChildProtocol, RecordsSentArriveWhole) {
    // One process writes everything before it reads, which works because these few records fit
    // into the pipe's buffer. A much larger payload would block the write for good.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    send_budget(fds[1], 1000);
    const std::uint8_t report[] = {0, 1, 1};
    send_record(fds[1], ChildTag::report, report, sizeof report);
    send_record(fds[1], ChildTag::error, "no luck", 7);
    // The signature has its top bit set, so a detour through a signed or narrower type could show
    // up in the comparison.
    send_counters(fds[1], RunCounters{1000, 400, 0xfedcba9876543210ULL, 1, 2, 3});
    // The write end must be closed before the loop: read returns 0 only when no writer is left,
    // and would otherwise wait forever.
    close(fds[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);

    const ChildRecords r = parse_child_records(bytes);
    EXPECT_EQ(r.fuel_budget, 1000);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0], std::vector<std::uint8_t>({0, 1, 1}));
    EXPECT_EQ(r.error, "no luck");
    // The checks below dereference the counters, so a missing record has to stop the test here.
    ASSERT_TRUE(r.counters);
    EXPECT_EQ(r.counters->fuel_remaining, 400);
    EXPECT_EQ(r.counters->runtime_signature, 0xfedcba9876543210ULL);
    EXPECT_EQ(r.counters->max_memory_usage, 3);
    EXPECT_TRUE(r.failure.empty());
}

TEST(ChildProtocol, DamagedStreamsKeepWhatIsWhole) {
    const std::string budget = record(ChildTag::budget, word(77));
    // The length is given explicitly because the payload contains a zero byte, at which a plain C
    // string would end.
    const std::string report = record(ChildTag::report, std::string("\x01\x00", 2));
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> budget;
        std::size_t reports;
        std::string failure;
        bool malformed = false;
    };
    // A stream that merely stops early, such as 5 of a header's 9 bytes, is not malformed. An
    // impossible length, an unknown tag or a wrong payload size is, and nothing after it counts,
    // while records before it are kept.
    const Case cases[] = {
        {"nothing", "", {}, 0, ""},
        {"torn header", budget + report.substr(0, 5), 77, 0, ""},
        {"torn payload", budget + report.substr(0, report.size() - 1), 77, 0, ""},
        {"length beyond the end",
         budget + record(ChildTag::report, "").substr(0, 1) + std::string(8, '\xff'), 77, 0, "",
         true},
        {"unknown tag ends the parse",
         record(static_cast<ChildTag>('?'), "zz") + report,
         {},
         0,
         "",
         true},
        {"short budget ends the parse", record(ChildTag::budget, "abc") + report, {}, 0, "", true},
        {"short counters malformed", record(ChildTag::counters, "abc"), {}, 0, "", true},
        {"long budget malformed", record(ChildTag::budget, word(1) + "x"), {}, 0, "", true},
        {"report after a malformed record dropped",
         report + record(static_cast<ChildTag>(0), "") + report,
         {},
         1,
         "",
         true},
        // 2^64 - 5: at + 9 + size wraps around; the length alone is already too long.
        {"report length near 2^64",
         budget + std::string(1, 'R') + word(-5) + std::string(64, '\x01'), 77, 0, "", true},
        {"report length 2^63", std::string(1, 'R') + word(INT64_MIN) + "\x01", {}, 0, "", true},
        {"report longer than the instance allows",
         record(ChildTag::report, std::string(9, '\1')),
         {},
         0,
         "",
         true},
        {"failure text beyond its cap",
         std::string(1, 'F') + word(std::int64_t{1} << 40) + "abc",
         {},
         0,
         "",
         true},
        {"failure kept", budget + record(ChildTag::failure, "cannot load"), 77, 0, "cannot load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits decide two rows: a 9-byte report is over the 8 allowed, and a failure text
        // announced as 2^40 bytes is refused although only 3 follow.
        const ChildRecords r = parse_child_records(c.bytes, ChildLimits{8, 1024});
        EXPECT_EQ(r.fuel_budget, c.budget);
        // Only the presence of a malformed message is compared, not its wording.
        EXPECT_EQ(!r.malformed.empty(), c.malformed) << r.malformed;
        EXPECT_EQ(r.reports.size(), c.reports);
        EXPECT_EQ(r.failure, c.failure);
        // The one counters record in the table is too short, so no row may yield counters.
        EXPECT_FALSE(r.counters);
    }
}

std::string counters(std::int64_t budget, std::int64_t remaining) {
    std::string payload = word(budget) + word(remaining);
    for (int i = 0; i < 4; ++i) {
        payload += word(0);
    }
    return record(ChildTag::counters, payload);
}

// A child runs the plug-in's code, which can write records of its own: whatever breaks
// the order the child keeps, or claims a budget other than the parent's, is malformed, and
// nothing it claims is kept.
TEST(ChildProtocol, ForgedRecordsAreMalformed) {
    const std::string budget = record(ChildTag::budget, word(100));
    const std::string report = record(ChildTag::report, std::string("\x01\x00", 2));
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> written; // the budget the parent wrote
        bool malformed;
        std::optional<std::int64_t> budget; // as kept
        std::size_t reports;
        bool counters; // kept
    };
    const Case cases[] = {
        {"the order the child keeps", budget + report + counters(100, 40), 100, false, 100, 1,
         true},
        {"a report after the counters", budget + report + counters(100, 40) + report, 100, true,
         100, 1, true},
        {"a failure after the counters",
         budget + counters(100, 40) + record(ChildTag::failure, "late"), 100, true, 100, 0, true},
        {"a second counters record", budget + counters(100, 40) + counters(100, 0), 100, true, 100,
         0, true},
        {"a second budget record",
         budget + record(ChildTag::budget, word(100)) + report,
         {},
         true,
         100,
         0,
         false},
        {"a budget other than the one written",
         record(ChildTag::budget, word(7)) + report,
         100,
         true,
         {},
         0,
         false},
        {"the budget written, as the child saw it", budget + report, 100, false, 100, 1, false},
        {"counters with another budget", budget + counters(5, 0), {}, true, 100, 0, false},
        {"counters whose fuel used overflows", counters(INT64_MIN, 1), {}, true, {}, 0, false},
        {"counters whose fuel used overflows upwards",
         counters(INT64_MAX, -1),
         {},
         true,
         {},
         0,
         false},
        {"counters at the ends of the range",
         counters(INT64_MAX, INT64_MAX),
         {},
         false,
         {},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRecords r = parse_child_records(c.bytes, ChildLimits{8, 1024}, c.written);
        EXPECT_EQ(!r.malformed.empty(), c.malformed) << r.malformed;
        EXPECT_EQ(r.fuel_budget, c.budget);
        EXPECT_EQ(r.reports.size(), c.reports);
        EXPECT_EQ(r.counters.has_value(), c.counters);
        EXPECT_TRUE(r.failure.empty());
    }
}

// The fuel used is checked arithmetic: every pair of words gives it or says it has none.
TEST(ChildProtocol, FuelUsedIsCheckedArithmetic) {
    struct Case {
        std::int64_t budget, remaining;
        std::optional<std::int64_t> used;
    };
    const Case cases[] = {
        {1000, 400, 600},
        {INT64_MAX, 0, INT64_MAX},
        {INT64_MAX, -1, std::nullopt},
        {INT64_MIN, 1, std::nullopt},
        {INT64_MIN, INT64_MIN, 0},
        {0, INT64_MIN, std::nullopt},
        {-1, INT64_MIN, INT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " - " + std::to_string(c.remaining));
        EXPECT_EQ(fuel_used(RunCounters{c.budget, c.remaining, 0, 0, 0, 0}), c.used);
    }
}

// The stream fed in pieces of every size parses as the whole does: a record split across
// reads is kept, and a forged length stops the parse before its payload is buffered.
TEST(ChildProtocol, PiecewiseFeedMatchesWholeParse) {
    // The four records take 17, 12, 13 and 12 bytes, 54 in all, so the loop runs from single bytes
    // up to the whole stream in one feed.
    const std::string stream = record(ChildTag::budget, word(5)) +
                               record(ChildTag::report, std::string("\x01\x00\x01", 3)) +
                               record(ChildTag::error, "stop") +
                               record(ChildTag::report, std::string(3, '\0'));
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        SCOPED_TRACE(piece);
        // Each size gets a fresh parser. The reports are exactly 3 bytes long, which shows that a
        // report at the limit is still accepted.
        ChildRecordParser parser(ChildLimits{3, 16});
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            // substr stops at the end of the stream, so the last piece may be shorter: with pieces
            // of 10 it has 4 bytes.
            parser.feed(std::string_view(stream).substr(at, piece));
        }
        const ChildRecords r = parser.take();
        EXPECT_TRUE(r.malformed.empty()) << r.malformed;
        EXPECT_EQ(r.fuel_budget, 5);
        ASSERT_EQ(r.reports.size(), 2u);
        EXPECT_EQ(r.reports[0], std::vector<std::uint8_t>({1, 0, 1}));
        EXPECT_EQ(r.error, "stop");
    }
    ChildRecordParser forged;
    // Only the 9 header bytes are fed, so the refusal rests on the length alone, here under the
    // default limits.
    forged.feed(std::string(1, 'R') + word(-5));
    EXPECT_TRUE(forged.malformed());
    forged.feed(std::string(100, '\1')); // ignored once malformed
    EXPECT_TRUE(forged.records().reports.empty());
}

// The reports of one solve are bounded in total, each counted with its overhead: the
// record that would pass the bound is refused before its payload is kept.
TEST(ChildProtocol, ReportsAreBoundedInTotal) {
    const std::string report = record(ChildTag::report, std::string(3, '\1'));
    const std::uint64_t each = 3 + report_overhead_bytes;
    struct Case {
        std::uint64_t total;
        std::size_t kept;
        bool malformed;
    };
    const Case cases[] = {
        {3 * each, 3, false},
        {3 * each - 1, 2, true},
        {each, 1, true},
        {each - 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        ChildLimits limits{3, 16};
        limits.reports_total_bytes = c.total;
        const ChildRecords r = parse_child_records(report + report + report, limits);
        EXPECT_EQ(r.reports.size(), c.kept);
        EXPECT_EQ(!r.malformed.empty(), c.malformed) << r.malformed;
        if (c.malformed) {
            EXPECT_NE(r.malformed.find("the reports reach more than"), std::string::npos);
        }
    }
    // From the variable count: reports of exactly that length, and room for four of them
    // when that is more than the default bound.
    EXPECT_EQ(child_limits_for(50).report_bytes, 50u);
    EXPECT_EQ(child_limits_for(50).reports_total_bytes, ChildLimits{}.reports_total_bytes);
    EXPECT_EQ(child_limits_for(1'000'000'000).reports_total_bytes,
              4 * (1'000'000'000 + report_overhead_bytes));
}

} // namespace
} // namespace vek::host
