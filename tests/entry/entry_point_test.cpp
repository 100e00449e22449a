// entry_point and help through the real plug-in: the hyperparameters record, the failure
// guard, the baseline report and exact release of every byte.
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/names.hpp"
#include "tests/entry/plugin_fixture.hpp"
#include "tests/support/entry_call.hpp"

#include <cstring>
#include <string>

namespace vek::test {
namespace {

using satisfiability::Challenge;

using Outcome = EntryOutcome;

// Records the solution first and then refuses it, so that a test can compare the reports with
// those of an accepting host. The returned error is passed to the plug-in, which has to release
// it.
ErrorValue* refuse_report(void* context, const satisfiability::Solution* solution) {
    keep_report(context, solution);
    return make_error("the host could not store this solution");
}

// Calls entry_point with a raw hyperparameters record; releases the returned error.
Outcome call_raw(const Challenge& challenge, HyperparametersRecord record,
                 SaveSolutionFn save = keep_report) {
    // Words other than save_solution's are the host's own business; the plug-in ignores them.
    CallbackTable operations = make_callback_table(save);
    operations[0] = 0xdead;
    operations[1] = 0xbeef;
    return call_entry(plugin().entry_point(), challenge, record, operations);
}

// A record owning a host-allocated copy of the text (capacity = length).
HyperparametersRecord owned_text(const std::string& text) {
    // The storage passes to the plug-in with the call, so a record made here serves for one call
    // only.
    return text_record(text);
}

// The same fixed text is expected for each failure in this file, whether the hyperparameters or
// the instance caused it.
const char* const panic = names::panic_message;

class EntryPoint : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a violation recorded in one test is not counted
    // against the next.
    void SetUp() override { reset_tracking(); }
};

TEST_F(EntryPoint, AbsentHyperparametersReportTheAllFalseBaseline) {
    const Challenge challenge = make_challenge(3, {{1, 2}, {-3}});
    // Taken after the instance is built, because its clauses are live blocks too. The call must
    // bring the count back to this number, not to zero.
    const std::uint64_t live = tracking_report().live_blocks;
    // With the absent mark the other two words are never read.
    const Outcome out =
        call_raw(challenge, {hyperparameters_absent, reinterpret_cast<const char*>(0x1), 999});
    EXPECT_EQ(out.error, "");
    // At least one, since the solver may report better assignments later; only the first report is
    // fixed.
    ASSERT_GE(out.reports.size(), 1u);
    // All false comes first even though it leaves the clause (1 or 2) unsatisfied.
    EXPECT_EQ(out.reports[0], (std::vector<std::uint8_t>{0, 0, 0}));
    expect_clean_allocator(live);
}

TEST_F(EntryPoint, AcceptedTextsRunTheSolverAndReleaseTheText) {
    const Challenge challenge = make_challenge(2, {});
    const std::uint64_t live = tracking_report().live_blocks;
    // Any JSON object is accepted whatever its keys, including a repeated key and nested values,
    // with JSON whitespace on either side.
    for (const std::string text : {"{}", " \t\r\n{ }\n\r\t ", R"({"a":1,"a":2})",
                                   R"({"nested":{"list":[1,2.5,"x",null,true,{}]}})"}) {
        SCOPED_TRACE(text);
        const Outcome out = call_raw(challenge, owned_text(text));
        EXPECT_EQ(out.error, "");
        ASSERT_GE(out.reports.size(), 1u);
        EXPECT_EQ(out.reports[0], (std::vector<std::uint8_t>{0, 0}));
        expect_clean_allocator(live);
    }
}

TEST_F(EntryPoint, RejectedTextsGiveTheFixedErrorWithoutAnyReport) {
    const Challenge challenge = make_challenge(2, {{1, 2}});
    const std::uint64_t live = tracking_report().live_blocks;
    // Form feed and vertical tab are not JSON whitespace, so the last two texts fail although the
    // object in them is well formed. The array and null are valid JSON but not objects.
    for (const std::string text : {"", "   ", "[]", "null", "{}x", "{} {}", R"({"a":})",
                                   R"({"a" 1})", "{\"a\":1,}", "\f{}", "{\"a\":1}\v"}) {
        SCOPED_TRACE(text);
        const Outcome out = call_raw(challenge, owned_text(text));
        EXPECT_EQ(out.error, panic);
        // The text has to be judged before the baseline is reported, or a rejected call would
        // already have handed the host a solution.
        EXPECT_TRUE(out.reports.empty());
        expect_clean_allocator(live);
    }
}

TEST_F(EntryPoint, TextWithoutStorageIsPresentAndEmpty) {
    // Capacity 0: nothing may be released for the text.
    const Challenge challenge = make_challenge(1, {});
    const std::uint64_t live = tracking_report().live_blocks;
    // Address 1 is not null and points to no storage. Only the absent mark means that no text was
    // given, so this counts as an empty text and fails just as "" does.
    const Outcome out = call_raw(challenge, {0, reinterpret_cast<const char*>(1), 0});
    EXPECT_EQ(out.error, panic);
    EXPECT_TRUE(out.reports.empty());
    expect_clean_allocator(live);
}

TEST_F(EntryPoint, TextStorageIsReleasedWithItsCapacity) {
    // Capacity 32 for a text of 2 bytes: the release must name 32 bytes, alignment 1.
    const Challenge challenge = make_challenge(1, {});
    const std::uint64_t live = tracking_report().live_blocks;
    // The accepted text and the malformed one below check the release on both the normal and the
    // failing path.
    const Outcome ok = call_raw(challenge, {32, make_host_text("{}", 32), 2});
    EXPECT_EQ(ok.error, "");
    const Outcome bad = call_raw(challenge, {32, make_host_text("{]", 32), 2});
    EXPECT_EQ(bad.error, panic);
    expect_clean_allocator(live);
}

TEST_F(EntryPoint, NestingBeyond127LevelsIsRejected) {
    const Challenge challenge = make_challenge(1, {});
    const std::uint64_t live = tracking_report().live_blocks;
    // The object is one level and the brackets add levels - 1 more: nested(127) has 126 arrays
    // inside the object and is the deepest accepted text.
    auto nested = [](int levels) { // the outer object is level 1
        return "{\"k\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_EQ(call_raw(challenge, owned_text(nested(127))).error, "");
    EXPECT_EQ(call_raw(challenge, owned_text(nested(128))).error, panic);
    expect_clean_allocator(live);
}

TEST_F(EntryPoint, HostErrorsFromSaveSolutionAreReleasedAndIgnored) {
    const Challenge challenge = make_challenge(4, {{1, -2}});
    const std::uint64_t live = tracking_report().live_blocks;
    const Outcome refused =
        call_raw(challenge, {hyperparameters_absent, nullptr, 0}, refuse_report);
    const Outcome accepted = call_raw(challenge, {hyperparameters_absent, nullptr, 0});
    EXPECT_EQ(refused.error, "");
    // The host's refusal must neither stop nor steer the search. The comparison relies on two
    // calls with the same instance giving the same sequence of reports.
    EXPECT_EQ(refused.reports, accepted.reports);
    expect_clean_allocator(live);
}

TEST_F(EntryPoint, UnsizableAssignmentFailsBeforeAnyReport) {
    // 2^63 is one more than the largest signed 64-bit size, and the second value is the largest
    // 64-bit count. Both must be refused as sizes rather than passed to an allocation.
    for (std::uint64_t n : {std::uint64_t{1} << 63, ~std::uint64_t{0}}) {
        Challenge challenge = make_challenge(0, {});
        // Set directly on an instance without clauses, so the number of variables is the only
        // thing that can fail.
        challenge.num_variables = n;
        const std::uint64_t live = tracking_report().live_blocks;
        const Outcome out = call_raw(challenge, {hyperparameters_absent, nullptr, 0});
        EXPECT_EQ(out.error, panic);
        EXPECT_TRUE(out.reports.empty());
        expect_clean_allocator(live);
    }
}

TEST_F(EntryPoint, ErrorValueHasTheBoundaryLayout) {
    const Challenge challenge = make_challenge(1, {});
    const CallbackTable operations = make_callback_table(&keep_report);
    Outcome out;
    HyperparametersRecord record = owned_text("[");
    // Calls the plug-in directly because the test needs the error record itself, still unreleased,
    // and not its text.
    ErrorValue* error = plugin().entry_point()(&challenge, &out, operations.data(), &record);
    ASSERT_NE(error, nullptr);
    std::uint64_t words[3];
    // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): the record's words are the layout
    std::memcpy(words, error, sizeof words);
    // The words are capacity, address and length. The capacity may exceed the length, so only a
    // lower bound is checked for it.
    EXPECT_EQ(words[2], std::strlen(panic));
    EXPECT_GE(words[0], words[2]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(words[1]), words[2]), panic);
    // Must come after the text is compared, since the address word points into storage that
    // belongs to the error.
    release_error(error);
    EXPECT_TRUE(tracking_report().violations.empty());
}

TEST(Help, PrintsExactlyOneFixedLine) {
    ::testing::internal::CaptureStdout();
    plugin().help();
    // Moves any text still in the stdio buffer to the captured output before it is read.
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "No help information available.\n");
}

TEST(Records, DynamicArraysUseCapacityAddressLength) {
    reset_tracking();
    // Capacity 5 with one element keeps the first and last words different, so a swap of the two
    // would show.
    satisfiability::Clause clause = satisfiability::Clause::with_capacity(5);
    clause.push_back(-7);
    std::uint64_t words[3];
    // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): the record's words are the layout
    std::memcpy(words, &clause, sizeof words);
    EXPECT_EQ(words[0], 5u);
    EXPECT_EQ(words[1], reinterpret_cast<std::uint64_t>(clause.data()));
    EXPECT_EQ(words[2], 1u);
    const satisfiability::Clause empty;
    // NOLINTNEXTLINE(bugprone-undefined-memory-manipulation): as above
    std::memcpy(words, &empty, sizeof words);
    EXPECT_EQ(words[0], 0u);
    // An empty array still has a non-null, aligned address, although with capacity 0 there is no
    // storage behind it. Code that reads the record must go by the capacity, not the address, to
    // tell whether there is something to release.
    EXPECT_NE(words[1], 0u);
    EXPECT_EQ(words[1] % alignof(std::int32_t), 0u);
    EXPECT_EQ(words[2], 0u);
}

} // namespace
} // namespace vek::test
