// The text forms: each writer's output reads back to the same record, and each kind of
// wrong input gives its one-line message.
#include "challenges/satisfiability/challenge_json.hpp"
#include "challenges/satisfiability/generate_instance.hpp"
#include "challenges/satisfiability/seeds.hpp"
#include "challenges/satisfiability/solution_data.hpp"
#include "challenges/satisfiability/solution_text.hpp"
#include "challenges/satisfiability/track.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

namespace vek::satisfiability {
namespace {

// Runs `read` on the text; returns the message of the TextFormError it throws.
template <class Read>
std::string error_of(Read read, const std::string& text) {
    // Only TextFormError is caught. Any other exception passes through and fails the calling test,
    // so a reader must report bad input with that one type. If the reader accepts the text, the
    // returned marker holds none of the expected fragments, so the search in expect_errors fails
    // and shows the input.
    try {
        read(text);
    } catch (const TextFormError& error) {
        return error.what();
    }
    return "<no error for: " + text + ">";
}

// The fragment is matched as a substring, so a case pins the telling part of a message and leaves
// the rest of its wording free.
struct ErrorCase {
    std::string text;
    std::string expected_fragment;
};

// The auto parameter makes this a template, so a reader function can be passed by name. The checks
// are EXPECT rather than ASSERT, so one wrong case does not hide the cases after it.
void expect_errors(auto read, const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        const std::string message = error_of(read, c.text);
        EXPECT_NE(message.find(c.expected_fragment), std::string::npos)
            << "input: " << c.text << "\nmessage: " << message;
        // Holds each message to a single line, whatever the input contained.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

// Copies the clauses into plain vectors, which compare with == and print on failure. Clause order,
// literal order and empty clauses are kept, so equal rows mean the same instance literal for
// literal.
std::vector<std::vector<Literal>> rows(const Challenge& c) {
    std::vector<std::vector<Literal>> out;
    for (const Clause& clause : c.clauses) {
        out.emplace_back(clause.begin(), clause.end());
    }
    return out;
}

// --- Challenge ---------------------------------------------------------------------

TEST(ChallengeJson, GeneratedInstanceRoundTrips) {
    Seed seed{};
    // The cast wraps at 256: bytes 0 to 15 become 0xf0 to 0xff, and from i = 16, where 0xf0 + 16 =
    // 0x100, they run 0x00 to 0x0f. The seed thus has bytes with the high bit set as well as bytes
    // whose hex form needs a leading zero.
    for (int i = 0; i < 32; ++i) {
        seed[i] = static_cast<std::uint8_t>(0xf0 + i);
    }
    const Challenge original = generate_instance(seed, InstanceParameters{100, 4200});
    const std::string text = challenge_to_json(original);
    const Challenge back = read_challenge_json(text);
    EXPECT_EQ(back.seed, original.seed);
    EXPECT_EQ(back.num_variables, 100u);
    EXPECT_EQ(rows(back), rows(original));
    // Writing the read-back instance must give the identical text, which also catches a difference
    // that the field comparisons above would miss.
    EXPECT_EQ(challenge_to_json(back), text);
}

TEST(ChallengeJson, ReadsTheDocumentedForm) {
    // One text covers several freedoms of the form: fields in another order than seed first, a
    // line break between fields, upper and lower case hex digits, an empty clause, and a clause
    // that repeats a literal. The repeated -3 must survive, since the reader is not to simplify
    // clauses.
    const Challenge c = read_challenge_json(
        R"({"clauses": [[1, -2, 3], [], [-3, -3, 2, 1]], "num_variables": 3,
            "seed": "00112233445566778899AABBCCDDEEFF00112233445566778899aabbccddeeff"})");
    EXPECT_EQ(c.num_variables, 3u);
    EXPECT_EQ(rows(c), (std::vector<std::vector<Literal>>{{1, -2, 3}, {}, {-3, -3, 2, 1}}));
    EXPECT_EQ(c.seed[0], 0x00);
    // Byte k comes from hex digits 2k and 2k+1, so byte 10 is digits 20 and 21, the upper case AA.
    EXPECT_EQ(c.seed[10], 0xaa);
    EXPECT_EQ(c.seed[31], 0xff);
    // The writer uses lower case only, so a seed read from mixed case comes back in one canonical
    // spelling.
    EXPECT_EQ(seed_hex(c.seed), "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
}

TEST(ChallengeJson, EmptyInstanceRoundTrips) {
    // With no variables, no literal could be valid, but an instance without clauses holds none and
    // is accepted.
    Challenge empty;
    const Challenge back = read_challenge_json(challenge_to_json(empty));
    EXPECT_EQ(back.num_variables, 0u);
    EXPECT_TRUE(back.clauses.empty());
}

TEST(ChallengeJson, WrongShapesNameWhatWasExpected) {
    // A valid seed shared by the cases below, so that each fails for its own defect and not for
    // the seed.
    const std::string seed = "\"" + std::string(64, '0') + "\"";
    // Clause numbers count from 0, so [[1], [0]] is reported as clause 1. The literal 2147483648
    // is 2^31, one more than a 32-bit signed integer holds, and is refused even though
    // num_variables would allow it. When several literals are wrong, the first one is named: with
    // clauses [[1], [0], [5]] and 4 variables the message is about the 0 in clause 1, not the 5 in
    // clause 2.
    expect_errors(
        read_challenge_json,
        {
            {"[1, 2]", "expected struct Challenge"},
            {"17", "expected struct Challenge"},
            {"{\"seed\": " + seed + ", \"num_variables\": 1, \"clauses\": [], \"extra\": 1}",
             "expected field identifier"},
            {"{\"seed\": " + seed + ", \"clauses\": []}", "missing field `num_variables`"},
            {"{\"seed\": " + seed + ", \"num_variables\": 1}", "missing field `clauses`"},
            {"{\"seed\": \"abc\", \"num_variables\": 1, \"clauses\": []}", "64 hex digits"},
            {"{\"seed\": \"" + std::string(63, '0') + "g\", \"num_variables\": 1, \"clauses\": []}",
             "64 hex digits"},
            {"{\"seed\": 5, \"num_variables\": 1, \"clauses\": []}", "field `seed`"},
            {"{\"seed\": " + seed + ", \"num_variables\": -1, \"clauses\": []}",
             "field `num_variables`"},
            {"{\"seed\": " + seed + ", \"num_variables\": 2.5, \"clauses\": []}",
             "field `num_variables`"},
            {"{\"seed\": " + seed + ", \"num_variables\": \"3\", \"clauses\": []}",
             "field `num_variables`"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": {}}", "field `clauses`"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": [1]}", "clause 0"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": [[1], [0]]}", "clause 1"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": [[4]]}", "1..3"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": [[-4]]}", "1..3"},
            {"{\"seed\": " + seed + ", \"num_variables\": 9999999999, \"clauses\": [[2147483648]]}",
             "invalid literal"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": [[1.0]]}",
             "invalid literal"},
            // Negating this one is undefined; the sanitizer build catches a reader that does.
            {"{\"seed\": " + seed +
                 ", \"num_variables\": 18446744073709551615, \"clauses\": "
                 "[[-9223372036854775808]]}",
             "invalid literal"},
            {"{\"seed\": " + seed +
                 ", \"num_variables\": 3, \"clauses\": [[1, -9223372036854775808]]}",
             "invalid literal in clause 0"},
            {"{\"seed\": " + seed, "malformed JSON"},
            {"", "malformed JSON"},
            // Literals before num_variables are judged once it is read, with its bound.
            {"{\"clauses\": [[1], [-4]], \"num_variables\": 3, \"seed\": " + seed + "}",
             "invalid literal in clause 1 of struct Challenge: the integer -4, expected a "
             "non-zero integer v or -v with v in 1..3"},
            {"{\"clauses\": [[1], [0], [5]], \"seed\": " + seed + ", \"num_variables\": 4}",
             "invalid literal in clause 1 of struct Challenge: the integer 0"},
            {"{\"clauses\": [[[1, [2]]], [9]], \"num_variables\": 3, \"seed\": " + seed + "}",
             "invalid literal in clause 0 of struct Challenge: an array"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": [[{\"a\": 1}]]}",
             "invalid literal in clause 0 of struct Challenge: an object"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": [], \"clauses\": []}",
             "duplicate field `clauses`"},
            {"{\"seed\": " + seed + ", \"seed\": " + seed + "}", "duplicate field `seed`"},
            {"{\"seed\": " + seed + ", \"num_variables\": 3, \"clauses\": []} []",
             "malformed JSON"},
        });
}

// A rejected instance releases whatever clause storage it had built.
TEST(ChallengeJson, RejectedInputLeavesNothingAllocated) {
    // Starts the count afresh, so that blocks from earlier tests cannot appear in the report
    // below.
    test::reset_tracking();
    // The bad literal is the last one: [1, 2] and [3] have been read before the 0 in clause 2 is
    // reached, so there is partly built storage to release when the reader throws.
    const std::string text = "{\"seed\": \"" + std::string(64, '0') +
                             "\", \"num_variables\": 3, \"clauses\": [[1, 2], [3], [1, 0]]}";
    EXPECT_THROW(read_challenge_json(text), TextFormError);
    const test::AllocatorReport report = test::tracking_report();
    EXPECT_EQ(report.live_blocks, 0u);
    EXPECT_TRUE(report.violations.empty());
}

// --- SolutionData ---------------------------------------------------------------------

TEST(SolutionDataJson, RoundTripsIncludingFullWidthWords) {
    // UINT64_MAX would be lost by a reader that goes through a double or a signed 64-bit integer,
    // and 2^40 by one that keeps only 32 bits.
    const SolutionData data{true, 123456789, UINT64_MAX, 1ULL << 40, 77};
    EXPECT_EQ(read_solution_data_json(solution_data_to_json(data)), data);
    const SolutionData zero{};
    EXPECT_EQ(read_solution_data_json(solution_data_to_json(zero)), zero);
}

TEST(SolutionDataJson, WrongShapesNameWhatWasExpected) {
    // The four fields other than solved, all valid, so that a case built on them fails only for
    // what it puts in front.
    const std::string rest =
        R"("fuel_consumed": 1, "runtime_signature": 2, "total_memory_usage": 3, "max_memory_usage": 4)";
    expect_errors(
        read_solution_data_json,
        {
            {"\"text\"", "expected struct SolutionData"},
            {"null", "expected struct SolutionData"},
            {"{\"solved\": true, \"fuel\": 1, " + rest + "}", "expected field identifier"},
            {"{" + rest + "}", "missing field `solved`"},
            {"{\"solved\": 1, " + rest + "}", "field `solved`"},
            {R"({"solved": false, "fuel_consumed": -1, "runtime_signature": 2, "total_memory_usage": 3, "max_memory_usage": 4})",
             "field `fuel_consumed`"},
            {"{\"solved\": ", "malformed JSON"},
        });
}

// --- Solution -------------------------------------------------------------------------

Solution make_solution(const std::vector<std::uint8_t>& values) {
    // Values are stored as given, without a check that they are 0 or 1.
    Solution solution;
    for (std::uint8_t v : values) {
        solution.assignment.push_back(v);
    }
    return solution;
}

std::string base64_of_zlib(const std::string& bytes) {
    // compressBound gives the worst-case size for the buffer. The call to compress then overwrites
    // size with the number of bytes really written, and the resize below cuts the unused tail,
    // which would otherwise be encoded as part of the stream.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
    out.resize(size);
    // Base64 written independently of the reader under test.
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each step turns up to three bytes into four characters. A single last byte 0x01 gives the
    // group 0x010000, whose top two six-bit digits are 0 and 16, so the output is AQ==.
    for (std::size_t i = 0; i < out.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, out.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // The cast to an unsigned byte matters: a negative char would be sign-extended and
            // overwrite the bytes already in the group. Places past the end count as zero bits.
            group = group << 8 | (k < n ? static_cast<std::uint8_t>(out[i + k]) : 0);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n bytes fill n + 1 digits, hence k <= n; the remaining places take the padding sign.
            text += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

// Builds the uncompressed form: the length as eight bytes, lowest first, then one byte per entry.
// For 4 the word is 04 followed by seven zero bytes. The length is passed separately from the
// entries so that a test can make the two disagree.
std::string serialization(std::uint64_t length, const std::string& entries) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) {
        bytes += static_cast<char>((length >> (8 * i)) & 0xff);
    }
    return bytes + entries;
}

TEST(SolutionText, RoundTripsEveryLengthAcrossBase64Padding) {
    // The small lengths include the empty assignment and shift the size of the serialization byte
    // by byte; 100000 makes a reader handle far more output than compressed input.
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 100u, 100000u}) {
        std::vector<std::uint8_t> values(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The values repeat 0, 1, 0: for i = 3q + r the sum is 22q + 7r, whose parity is that
            // of r.
            values[i] = static_cast<std::uint8_t>((i * 7 + i / 3) % 2);
        }
        const std::string text = write_solution_text(make_solution(values));
        const Solution back = read_solution_text(text);
        // Stops at the first wrong length, and the streamed n tells which one it was.
        ASSERT_EQ(std::vector<std::uint8_t>(back.assignment.begin(), back.assignment.end()), values)
            << n;
        EXPECT_EQ(text.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
    }
}

// The serialization is the documented one: an independently built text reads back.
TEST(SolutionText, ReadsTheDocumentedSerialization) {
    // The string needs its explicit length 4, because the literal contains zero bytes at which it
    // would otherwise end.
    const Solution s =
        read_solution_text(base64_of_zlib(serialization(4, std::string("\1\0\0\1", 4))));
    EXPECT_EQ(std::vector<std::uint8_t>(s.assignment.begin(), s.assignment.end()),
              (std::vector<std::uint8_t>{1, 0, 0, 1}));
}

TEST(SolutionText, BadInputsSayWhatWasExpected) {
    const std::string good = write_solution_text(make_solution({1, 0, 1}));
    std::string flipped = good;
    // Picks a replacement that is sure to differ from the character already there, and both
    // choices are in the alphabet. The text is still valid Base64, so the damage has to be noticed
    // in the zlib stream.
    flipped[good.size() / 2] = flipped[good.size() / 2] == 'A' ? 'B' : 'A';
    const std::string expected =
        "expected a Base64-encoded, zlib-compressed, binary-serialized Solution";
    // In QR== the R is 17, binary 010001, and its low four bits belong to no byte; QQ== is the one
    // accepted spelling of that byte. Cutting four characters removes a whole group, so the
    // truncated case is still well-formed Base64. The length word must match the entries exactly,
    // neither more nor fewer. For UINT64_MAX, adding the 8 bytes of the word itself would wrap
    // round to 7, so that length must be refused without trusting such a sum.
    const std::vector<ErrorCase> cases = {
        {"", expected},
        {"abc", expected},                                    // not a multiple of 4
        {"ab!d", expected},                                   // outside the alphabet
        {"AB=C", expected},                                   // padding in the middle
        {"QR==", expected},                                   // non-zero unused bits
        {"AAAA", expected},                                   // not zlib data
        {flipped, expected},                                  // corrupted stream
        {good.substr(0, good.size() - 4), expected},          // truncated stream
        {base64_of_zlib(std::string("\3\0\0", 3)), expected}, // shorter than the length word
        {base64_of_zlib(serialization(4, std::string("\1\0\1", 3))), "length word"},
        {base64_of_zlib(serialization(2, std::string("\1\0\1", 3))), "length word"},
        {base64_of_zlib(serialization(3, std::string("\1\2\1", 3))), "entry 1 is 2"},
        {base64_of_zlib(serialization(UINT64_MAX, "")), "length word"},
    };
    expect_errors(read_solution_text, cases);
    // Whatever the detail, every message says what form was expected.
    for (const ErrorCase& c : cases) {
        // Needed because the cases that look for "length word" or "entry 1 is 2" do not check the
        // general sentence in the loop above.
        EXPECT_NE(error_of(read_solution_text, c.text).find(expected), std::string::npos) << c.text;
    }
}

// --- Track ----------------------------------------------------------------------------

TEST(TrackText, RoundTripsAndGivesTheGeneratorParameters) {
    const Track track{1000000, 4200};
    // The writer puts num_variables first, while the reader below takes the keys in either order.
    EXPECT_EQ(track_to_string(track), "num_variables=1000000,clauses_per_1000_variables=4200");
    EXPECT_EQ(read_track(track_to_string(track)), track);
    // These are the largest values of the two fields, 2^64 - 1 and 2^32 - 1. The next test refuses
    // the number one above each.
    EXPECT_EQ(
        read_track("clauses_per_1000_variables=4294967295,num_variables=18446744073709551615"),
        (Track{UINT64_MAX, UINT32_MAX}));
    const InstanceParameters p = track_parameters(track);
    EXPECT_EQ(p.num_variables, 1000000u);
    EXPECT_EQ(p.clauses_per_1000_variables, 4200u);
}

TEST(TrackText, WrongInputsSayWhatWasExpected) {
    const std::string shape = "expected a string of the form 'key=value,key=value'";
    // The shape is judged before keys and values: an empty pair, an empty key or a second equals
    // sign gives the shape message, while "num_variables=" has the right shape and fails only as a
    // number. A repeated key is reported ahead of a missing one, as
    // "num_variables=5,num_variables=6" shows. 4294967296 is a readable number outside its 32-bit
    // range, so its message names that range.
    expect_errors(
        read_track,
        {
            {"", shape},
            {"num_variables", shape},
            {"num_variables=5,", shape},
            {",num_variables=5", shape},
            {"num_variables=5,,clauses_per_1000_variables=1", shape},
            {"=5,clauses_per_1000_variables=1", shape},
            {"num_variables=5=6,clauses_per_1000_variables=1", shape},
            {"num_vars=5,clauses_per_1000_variables=1", "unknown Track key"},
            {"num_variables=5,num_variables=6", "more than once"},
            {"num_variables=5", "lacks the key clauses_per_1000_variables"},
            {"clauses_per_1000_variables=5", "lacks the key num_variables"},
            {"num_variables=-5,clauses_per_1000_variables=1", "decimal number"},
            {"num_variables=5x,clauses_per_1000_variables=1", "decimal number"},
            {"num_variables=,clauses_per_1000_variables=1", "decimal number"},
            {"num_variables=5,clauses_per_1000_variables=4294967296", "0..4294967295"},
            {"num_variables=18446744073709551616,clauses_per_1000_variables=1", "decimal number"},
        });
}

} // namespace
} // namespace vek::satisfiability
