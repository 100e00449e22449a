// Option values as people type them: for each kind of value, the forms it takes with the
// exact value each stands for, and the forms it refuses with the words that say why.
#include "host/errors/errors.hpp"
#include "host/options/count.hpp"
#include "host/options/density.hpp"
#include "host/options/duration.hpp"
#include "host/options/fuel_budget.hpp"
#include "host/options/memory_size.hpp"
#include "host/options/seed_range.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek::host {
namespace {

// A refused text and a piece of the message it must get.
struct Refused {
    std::string text;
    // Matched as a substring, so it can be as short as the words that tell one refusal from
    // another.
    std::string says;
};

// Takes a parse and the refused cases; checks each throws InputError whose message holds
// the text as typed and what it says.
void expect_refused(const std::function<void(const std::string&)>& parse,
                    const std::vector<Refused>& cases) {
    for (const Refused& c : cases) {
        // The quotes keep an empty text, or one with a space at its end, visible in the trace.
        SCOPED_TRACE("'" + c.text + "'");
        try {
            parse(c.text);
            // Reached when the parse returns instead of throwing. The failure is recorded without
            // leaving the loop, so the remaining rows are still checked.
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            const std::string message = e.what();
            // The text must stand in quotes exactly as typed; for an empty text the message must
            // therefore contain ''.
            EXPECT_NE(message.find("'" + c.text + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
        }
    }
}

// Accepted forms are compared by exact value, then refused ones by message, both with the full
// 64-bit range as bounds. The last two checks narrow the bounds to show that the limits and the
// option's name come from the arguments.
TEST(OptionValues, CountsTakeTheFormsPeopleType) {
    struct Accepted {
        const char* text;
        std::uint64_t value;
    };
    // The first row spells out its type because the element type of a braced list is deduced from
    // it; the bare rows are then converted to Accepted. Exponent and suffix multiply: 1.5e3k is
    // 1.5 * 1000 * 1000 = 1500000. A fraction is fine if the result is whole, as in 1200e-2 = 12.
    // The last row is 2^64 - 1 written with an exponent; a double would round it to 2^64, so the
    // value has to be worked out exactly.
    for (const Accepted& c : {
             Accepted{"0", 0},
             {"7", 7},
             {"007", 7},
             {"1000000", 1000000},
             {"1e9", 1000000000},
             {"1E9", 1000000000},
             {"2.5e8", 250000000},
             {"2.50e8", 250000000},
             {"1e+3", 1000},
             {"1200e-2", 12},
             {"3.0", 3},
             {"0.5e1", 5},
             {".5e1", 5},
             {"250k", 250000},
             {"250K", 250000},
             {"2.5M", 2500000},
             {"1G", 1000000000},
             {"1.5e3k", 1500000},
             {"0e99999999999", 0},
             {"18446744073709551615", UINT64_MAX},
             {"1.8446744073709551615e19", UINT64_MAX},
         }) {
        SCOPED_TRACE(c.text);
        // Both bounds are inclusive: 0 and UINT64_MAX are themselves among the accepted values.
        EXPECT_EQ(parse_count(c.text, "--n", 0, UINT64_MAX), c.value);
    }
    const std::string forms = "such as 250000, 2.5e8 or 1e9";
    // The rows also fix which complaint wins. A minus sign is reported as negative even after a
    // space or before a zero, while a plus sign is simply not a count. 1.0001k comes to 1000.1 and
    // is not whole. 18446744073709551616 is 2^64 with 20 digits, so it is too large, whereas a
    // number of 21 digits is refused for its length. Lower-case m is no suffix, though k is taken
    // in either case.
    expect_refused([](const std::string& t) { parse_count(t, "--n", 0, UINT64_MAX); },
                   {
                       {"", "is not a count: give a whole number " + forms},
                       {"ten", "is not a count: give a whole number " + forms},
                       {"1.5e0", "is not a whole number: give a whole number " + forms},
                       {"2.5", "is not a whole number"},
                       {"1e-1", "is not a whole number"},
                       {"1.0001k", "is not a whole number"},
                       {"-5", "is negative: give a count of 0 or more"},
                       {" -3", "is negative"},
                       {"-0", "is negative"},
                       {"+5", "is not a count"},
                       {"5 ", "is not a count"},
                       {"1e", "is not a count"},
                       {"e9", "is not a count"},
                       {".", "is not a count"},
                       {"1m", "is not a count"},
                       {"1T", "is not a count"},
                       {"1kk", "is not a count"},
                       {"0x10", "is not a count"},
                       {"1e30", "is too large: at most 18446744073709551615"},
                       {"18446744073709551616", "is too large"},
                       {"1e99999999999", "is too large"},
                       {"123456789012345678901", "has more than 20 significant digits"},
                   });
    // The bounds are the option's own.
    EXPECT_EQ(parse_count("4G", "--jobs", 0, UINT32_MAX), 4000000000u);
    // 5G is 5000000000, above 2^32 - 1 = 4294967295. With a lower bound of 1 the text 0, accepted
    // earlier, is refused as too small. Both pieces begin with the option's name, which ties the
    // second argument to the message.
    expect_refused([](const std::string& t) { parse_count(t, "--jobs", 1, UINT32_MAX); },
                   {{"5G", "--jobs '5G' is too large: at most 4294967295"},
                    {"0", "--jobs '0' is too small: at least 1"}});
}

// Unlike the other parsers here, this one reports a bad text by an empty optional and not by an
// exception, so expect_refused does not apply.
TEST(OptionValues, PlainWholeNumbersAreDigitsAlone) {
    EXPECT_EQ(plain_whole_number("0"), 0u);
    EXPECT_EQ(plain_whole_number("18446744073709551615"), UINT64_MAX);
    // The last text is 2^64: a value that does not fit must give no number, not one wrapped around
    // to 0.
    for (const char* bad : {"", "1e3", "1k", "-1", "+1", " 1", "1 ", "18446744073709551616"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(plain_whole_number(bad), std::nullopt);
    }
}

TEST(OptionValues, FuelBudgetsAreCountsOrMaxOrDefault) {
    struct Accepted {
        const char* text;
        // Empty stands for the text default, which keeps it apart from a budget of 0.
        std::optional<std::int64_t> budget;
    };
    // max and 9223372036854775807 give the same value, so the result does not tell which of them
    // was typed.
    for (const Accepted& c : {
             Accepted{"max", INT64_MAX},
             {"default", std::nullopt},
             {"0", 0},
             {"1e9", 1000000000},
             {"2.5e8", 250000000},
             {"250M", 250000000},
             {"10k", 10000},
             {"9223372036854775807", INT64_MAX},
         }) {
        SCOPED_TRACE(c.text);
        // Compares two optionals: an empty one equals another empty one but no number, so default
        // and 0 cannot be confused.
        EXPECT_EQ(parse_fuel_budget(c.text), c.budget);
    }
    // The upper bound is that of a signed 64-bit integer: 9223372036854775808 is 2^63, which would
    // fit a uint64_t but is refused. The words max and default are matched by case, so MAX is read
    // as a malformed count, and the message then offers the right spellings.
    expect_refused([](const std::string& t) { parse_fuel_budget(t); },
                   {
                       {"1e30", "--fuel '1e30' is too large: at most 9223372036854775807; or max"},
                       {"9223372036854775808", "is too large"},
                       {"1.5e0", "--fuel '1.5e0' is not a whole number: give a whole number"},
                       {"-1", "--fuel '-1' is negative"},
                       {"lots", "is not a count: give a whole number such as 250000, 2.5e8 or "
                                "1e9, or one with k, M or G"},
                       {"MAX", "or max (2^63 - 1) or default (the plug-in's own)"},
                   });
    // The second argument replaces the option's name in the message; without it the rows above get
    // --fuel.
    expect_refused([](const std::string& t) { parse_fuel_budget(t, "--fuel-b"); },
                   {{"x", "--fuel-b 'x' is not a count"}});
}

TEST(OptionValues, DurationsAreFiniteSeconds) {
    for (const auto& [text, seconds] : std::vector<std::pair<std::string, double>>{
             {"0", 0}, {"60", 60}, {"2.5", 2.5}, {"2.5e6", 2.5e6}, {"0.001", 0.001}}) {
        SCOPED_TRACE(text);
        // Exact equality of doubles is meant: a text must give the same double as the literal
        // beside it, even for 0.001, which binary cannot hold exactly.
        EXPECT_EQ(parse_duration(text), seconds);
    }
    std::vector<Refused> refused;
    // nan and inf are forms that the C library's own number reader takes, and 1e400 is beyond the
    // largest double, about 1.8e308, so each needs refusing. Units are refused as well: the number
    // is in seconds.
    for (const char* text : {"", "-1", "nan", "inf", "-inf", "1e400", "ten", "5s", "1m"}) {
        // One message serves each kind of mistake, so the rows can be built from the texts alone.
        refused.push_back({text, "must be a finite number of seconds, 0 or more (0: no limit)"});
    }
    expect_refused([](const std::string& t) { parse_duration(t); }, refused);
}

TEST(OptionValues, MemorySizesAreWholeBytesInBinaryUnits) {
    struct Accepted {
        const char* text;
        std::uint64_t bytes;
    };
    // Suffixes are powers of 1024: 1.5G is 1.5 * 2^30 = 3 * 2^29 bytes. An exponent stays decimal,
    // so 1e3 is 1000. none and 0 both give 0. The largest row is (2^24 - 1) * 2^40 = 2^64 - 2^40,
    // the last whole number of T that fits 64 bits.
    for (const Accepted& c : {
             Accepted{"none", 0},
             {"0", 0},
             {"4096", 4096},
             {"4096B", 4096},
             {"1K", 1024},
             {"1k", 1024},
             {"512M", 512ull << 20},
             {"512MiB", 512ull << 20},
             {"4G", 4ull << 30},
             {"4g", 4ull << 30},
             {"1.5G", 3ull << 29},
             {"2T", 2ull << 40},
             {"0.5K", 512},
             {"1e3", 1000},
             {"16777215T", 16777215ull << 40},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_memory_size(c.text, "--memory-limit"), c.bytes);
    }
    const std::string forms = "give bytes with an optional K, M, G or T (binary units";
    // 16777216T is 2^24 * 2^40 = 2^64, one T past the largest accepted row. 0.1K would be 102.4
    // bytes. MB is refused although M and MiB are taken.
    expect_refused([](const std::string& t) { parse_memory_size(t, "--memory-limit"); },
                   {
                       {"", "is not a size: " + forms},
                       {"lots", "is not a size: " + forms},
                       {"512MB", "is not a size"},
                       {"4P", "is not a size"},
                       {"iB", "is not a size"},
                       {"0.1K", "is not a whole number of bytes"},
                       {"-1G", "is negative"},
                       {"16777216T", "--memory-limit '16777216T' is beyond 2^64 bytes"},
                       {"1e20", "is beyond 2^64 bytes"},
                   });
}

TEST(OptionValues, MemorySizesReadForPeople) {
    // An exact multiple of a unit is shown without decimals, as in 1 KiB. 4095 / 1024 is 3.999,
    // which rounds to 4.0, and the decimal kept there shows that the size is not exactly 4 KiB.
    for (const auto& [bytes, text] :
         std::vector<std::pair<std::uint64_t, std::string>>{{0, "0 bytes"},
                                                            {1023, "1023 bytes"},
                                                            {4095, "4.0 KiB"},
                                                            {1024, "1 KiB"},
                                                            {512ull << 20, "512 MiB"},
                                                            {3ull << 29, "1.5 GiB"},
                                                            {2ull << 40, "2 TiB"}}) {
        EXPECT_EQ(memory_size_text(bytes), text);
    }
}

TEST(OptionValues, DensitiesArePerMilleOrClausesPerVariable) {
    struct Accepted {
        const char* text;
        std::uint32_t density;
    };
    // The decimal point alone decides the unit: without one the number is taken as it stands, with
    // one it is multiplied by 1000. So 4. is 4000, .5 is 500, and 4294967.295 reaches the same
    // 32-bit maximum as 4294967295. Zeros past the third decimal, as in 4.2670, change nothing.
    for (const Accepted& c : {
             Accepted{"4200", 4200},
             {"4.2", 4200},
             {"4.26", 4260},
             {"4.267", 4267},
             {"4.2670", 4267},
             {"4.", 4000},
             {"4.0", 4000},
             {".5", 500},
             {"0", 0},
             {"4294967295", UINT32_MAX},
             {"4294967.295", UINT32_MAX},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_density(c.text, "--density"), c.density);
    }
    const std::string forms = "give clauses per 1000 variables as a whole number (4200), or "
                              "clauses per variable with a decimal point (4.2, at most 3 decimals)";
    // 4.2605 would be 4260.5 per 1000 variables, which is refused and not rounded. The exponents
    // and suffixes that counts take are not taken here.
    expect_refused([](const std::string& t) { parse_density(t, "--density"); },
                   {
                       {"4.2605", "names a fraction of a clause per 1000 variables: " + forms},
                       {"4e3", "is not a density: " + forms},
                       {"4.2k", "is not a density"},
                       {"", "is not a density"},
                       {"-4200", "is negative"},
                       {"4294967296", "is too large"},
                   });
}

TEST(OptionValues, DensityListsTakeItemsAndRangesInEitherForm) {
    struct Accepted {
        const char* text;
        std::vector<std::uint32_t> densities;
    };
    // Both ends of a range belong to it when the step lands on them: 4.0:4.5:0.1 must include
    // 4500. Each part may be in its own form, so 4.0:4.3:100 steps by 100 per 1000 variables, the
    // same as 0.1. A range with equal ends gives one density.
    for (const Accepted& c : {
             Accepted{"4200", {4200}},
             {"3000:5000:1000", {3000, 4000, 5000}},
             {"3000:5500:1000", {3000, 4000, 5000}}, // the last is on the grid or left out
             {"4.0:4.5:0.1", {4000, 4100, 4200, 4300, 4400, 4500}},
             {"4.0:4.3:100", {4000, 4100, 4200, 4300}},
             {"3000,4000,4260", {3000, 4000, 4260}},
             {"4260,3000,4.0", {3000, 4000, 4260}}, // in increasing order
             {"3000,4100:4300:100", {3000, 4100, 4200, 4300}},
             {"4200:4200:1", {4200}},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_density_list(c.text, "--densities"), c.densities);
    }
    // Duplicates are found by value, after conversion and across ranges: 4.2 and 4200 are the same
    // density, and 3000:3002:1 already holds 3001. 0:10000:1 counts both ends and so names 10001
    // densities, one over the limit. Where a piece has a second quoted text, it is the item at
    // fault within the longer list.
    expect_refused(
        [](const std::string& t) { parse_density_list(t, "--densities"); },
        {
            {"4000:3000:100", "is not a range FIRST:LAST:STEP with FIRST <= LAST and STEP > 0"},
            {"3000:4000:0", "with FIRST <= LAST and STEP > 0"},
            {"3000,5000:4000:100", "('5000:4000:100')"},
            {"3000:4000", "has a range without its step ('3000:4000')"},
            {"1:2:3:4", "has a range with more than three parts"},
            {"3000,,4000", "has an empty item: give densities separated by commas"},
            {"", "has an empty item"},
            {"3000,", "has an empty item"},
            {"4.2,4200", "names the density 4200 twice"},
            {"3000:3002:1,3001", "names the density 3001 twice"},
            {"0:10000:1", "names more than 10000 densities"},
            {"4.2605:4.5:0.1", "names a fraction of a clause per 1000 variables ('4.2605')"},
            {"x", "is not a density"},
        });
}

TEST(OptionValues, SeedRangesAreDigitsAlone) {
    struct Accepted {
        const char* text;
        // Both ends are inclusive, so a single number such as 5 gives first and last alike.
        std::uint64_t first, last;
    };
    for (const Accepted& c : {Accepted{"0..39", 0, 39},
                              {"5", 5, 5},
                              {"7..7", 7, 7},
                              {"0..18446744073709551615", 0, UINT64_MAX}}) {
        SCOPED_TRACE(c.text);
        const SeedRange range = parse_seed_range(c.text);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
    std::vector<Refused> refused;
    // The short forms of counts, such as 1e3 and 1k, are refused here, and so is a range with an
    // end left out or with its ends reversed.
    for (const char* text : {"9..3", "", "..", "1..", "..5", "1...5", "1e3", "0..1k", "-1..3"}) {
        refused.push_back({text, "must be an inclusive index range A..B with A <= B"});
    }
    expect_refused([](const std::string& t) { parse_seed_range(t); }, refused);
}

} // namespace
} // namespace vek::host
