// The typed options over the hyperparameters map: a table of texts, each read into the
// options struct of a test table or refused with its exact message; the help text of a
// table; and that reading allocates nothing that outlives the map.
#include "entry/hyperparameters/hyperparameters.hpp"
#include "entry/hyperparameters/options.hpp"
#include "runtime/failure.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vek::test {
namespace {

// An aggregate without initialisers, so the cases can write it as {restarts, offset, max_flips,
// noise}; the defaults come from the table below.
struct Settings {
    bool restarts;
    std::int64_t offset;
    std::uint64_t max_flips;
    double noise;
};

// A row ties a key to the member it fills, then gives the default, the bounds where the kind has
// them, and the help text. Both bounds are accepted values. The order of the rows shows in the
// unknown-key message and in the help, so moving one changes the expected texts below.
constexpr Option<Settings> settings_table[] = {
    boolean_option("restarts", &Settings::restarts, false, "restart from a new assignment"),
    integer_option("offset", &Settings::offset, -3, -10, 10, "added to every draw"),
    unsigned_option("max_flips", &Settings::max_flips, 1000, 1, 1000000000000ULL, "flips at most"),
    real_option("noise", &Settings::noise, 0.5, 0, 1, "probability of a random move"),
};

bool operator==(const Settings& a, const Settings& b) {
    return a.restarts == b.restarts && a.offset == b.offset && a.max_flips == b.max_flips &&
           a.noise == b.noise;
}

// Reads a text (none: no map) into Settings; returns them, or the failure's message.
struct Read {
    // Filled on success only, while message is filled on failure only; a refused text leaves this
    // empty.
    std::optional<Settings> settings;
    std::string message;
};

Read read(const std::optional<std::string>& text) {
    Read out;
    try {
        if (!text) {
            // No map at all is a valid input and yields the defaults of the table.
            out.settings = read_options(settings_table, nullptr);
        } else {
            // The map is destroyed when this block ends, before the settings are looked at; they
            // hold plain numbers and a bool, so nothing in them depends on it. A parse failure
            // lands in the same handler as a refused option.
            const HyperparametersMap map = parse_hyperparameters(text->data(), text->size());
            out.settings = read_options(settings_table, &map);
        }
    } catch (const Failure& f) {
        out.message = f.what;
    }
    return out;
}

// Repeats the defaults in settings_table by hand, in member order; change both together.
const Settings defaults{false, -3, 1000, 0.5};

// The gtest fixture calls SetUp and TearDown around each test, so the flag is restored even when
// an ASSERT leaves the test early.
class Options : public ::testing::Test {
protected:
    void SetUp() override {
        report_failures = false;
        reset_tracking();
    }
    void TearDown() override { report_failures = true; }
};

TEST_F(Options, AcceptedTextsGiveTheirValuesOverTheDefaults) {
    struct Case {
        std::optional<std::string> text;
        Settings expected;
    };
    // Members that a text does not name keep their defaults: {"offset":-10,"restarts":true}
    // expects true, -10, 1000, 0.5. The order of keys in the text does not matter.
    const std::vector<Case> cases = {
        {std::nullopt, defaults},
        {"{}", defaults},
        {R"({"noise":2e-1})", {false, -3, 1000, 0.2}},
        // An integer where a real is expected, at both ends of the range.
        {R"({"noise":1})", {false, -3, 1000, 1.0}},
        {R"({"noise":0})", {false, -3, 1000, 0.0}},
        {R"({"noise":-0.0})", {false, -3, 1000, 0.0}},
        // An integer, and a real with an integral value, where an integer is expected.
        {R"({"max_flips":1000})", {false, -3, 1000, 0.5}},
        {R"({"max_flips":1e6})", {false, -3, 1000000, 0.5}},
        {R"({"max_flips":1000000000000})", {false, -3, 1000000000000ULL, 0.5}},
        {R"({"offset":-10,"restarts":true})", {true, -10, 1000, 0.5}},
        {R"({"offset":10.0})", {false, 10, 1000, 0.5}},
        // A repeated key keeps its last value, as the reader does.
        {R"({"noise":0.9,"noise":0.25})", {false, -3, 1000, 0.25}},
        {R"({"restarts":false,"offset":0,"max_flips":1,"noise":0.75})", {false, 0, 1, 0.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        const Read r = read(c.text);
        // Must be an ASSERT, since the next line dereferences the optional; on failure it prints
        // why the text was refused.
        ASSERT_TRUE(r.settings) << r.message;
        EXPECT_TRUE(*r.settings == c.expected);
    }
}

TEST_F(Options, RefusedTextsNameTheKeyTheValueAndTheRange) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The shared endings of the messages, made of the kind and bounds of a row; they must follow
    // any change to the bounds in settings_table.
    const std::string noise = "; expected a real number from 0 to 1";
    const std::string flips = "; expected an integer from 1 to 1000000000000";
    const std::string offset = "; expected an integer from -10 to 10";
    // Numbers are shown by value and not as typed: -1e-3 becomes -0.001 and 1e30 becomes 1e+30.
    // Integers above the signed range must not wrap, or 18446744073709551615 would be reported as
    // -1. Keys and strings are cut after 40 bytes and marked with dots, and a quote inside them is
    // written \x22 so that it cannot be taken for the closing one.
    const std::vector<Case> cases = {
        // Out of range.
        {R"({"noise":2})", R"(hyperparameters: "noise" is 2)" + noise},
        {R"({"noise":1.5})", R"(hyperparameters: "noise" is 1.5)" + noise},
        {R"({"noise":-1e-3})", R"(hyperparameters: "noise" is -0.001)" + noise},
        // Just above a bound: shown with every digit, not as the bound itself.
        {R"({"noise":1.0000000000000002})",
         R"(hyperparameters: "noise" is 1.0000000000000002)" + noise},
        {R"({"max_flips":0})", R"(hyperparameters: "max_flips" is 0)" + flips},
        {R"({"max_flips":-5})", R"(hyperparameters: "max_flips" is -5)" + flips},
        {R"({"max_flips":18446744073709551615})",
         R"(hyperparameters: "max_flips" is 18446744073709551615)" + flips},
        {R"({"offset":11})", R"(hyperparameters: "offset" is 11)" + offset},
        {R"({"offset":9223372036854775808})",
         R"(hyperparameters: "offset" is 9223372036854775808)" + offset},
        // Wrong types.
        {R"({"noise":"high"})", R"(hyperparameters: "noise" is the string "high")" + noise},
        {R"({"noise":null})", R"(hyperparameters: "noise" is null)" + noise},
        {R"({"noise":true})", R"(hyperparameters: "noise" is true)" + noise},
        {R"({"noise":[0.5]})", R"(hyperparameters: "noise" is an array)" + noise},
        {R"({"noise":{"v":0.5}})", R"(hyperparameters: "noise" is an object)" + noise},
        {R"({"max_flips":2.5})", R"(hyperparameters: "max_flips" is 2.5)" + flips},
        {R"({"max_flips":1e30})", R"(hyperparameters: "max_flips" is 1e+30)" + flips},
        {R"({"offset":"3"})", R"(hyperparameters: "offset" is the string "3")" + offset},
        {R"({"restarts":1})", R"(hyperparameters: "restarts" is 1; expected true or false)"},
        {R"({"restarts":"yes"})",
         R"(hyperparameters: "restarts" is the string "yes"; expected true or false)"},
        // Unknown keys, whatever their value; a key's bytes are shown safely on one line.
        {R"({"nosie":0.5})",
         R"(hyperparameters: unknown key "nosie"; the keys are restarts, offset, max_flips, noise)"},
        {R"({"noise":0.5,"Noise":0.5})",
         R"(hyperparameters: unknown key "Noise"; the keys are restarts, offset, max_flips, noise)"},
        {"{\"a\\nb\\\"\":1}",
         R"(hyperparameters: unknown key "a\x0ab\x22"; the keys are restarts, offset, max_flips, noise)"},
        {"{\"" + std::string(50, 'k') + "\":1}",
         "hyperparameters: unknown key \"" + std::string(40, 'k') +
             "...\"; the keys are restarts, offset, max_flips, noise"},
        // A string value is shown the same way.
        {"{\"noise\":\"" + std::string(45, 'x') + "\"}",
         "hyperparameters: \"noise\" is the string \"" + std::string(40, 'x') + "...\"" + noise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Read r = read(c.text);
        // One bad key refuses the whole text; no partly filled settings come back.
        EXPECT_FALSE(r.settings);
        EXPECT_EQ(r.message, c.message);
    }
}

TEST_F(Options, ReadingKeepsNothingOfTheHostsMemory) {
    // A baseline instead of an assumed zero, so only blocks left by the reads below count.
    const std::uint64_t live = tracking_report().live_blocks;
    // One text for each way a read can end here: accepted, out of range, and unknown key.
    for (const char* text : {R"({"noise":0.25})", R"({"noise":2})", R"({"x":1})"}) {
        read(std::string(text));
    }
    EXPECT_EQ(tracking_report().live_blocks, live);
}

TEST_F(Options, HelpPrintsOneLinePerRowAfterItsHeading) {
    std::FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // Output already buffered must go to the real stdout before the switch, or it would land in
    // the capture and spoil the comparison.
    std::fflush(stdout);
    // Keeps the real stdout open under another descriptor, as the dup2 below closes it under its
    // usual number.
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    print_options(settings_table);
    // The help may still sit in the stdio buffer. Were the descriptor restored first, it would go
    // to the real stdout and be missing from the capture.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptors share one file position, which the writing left at the end;
    // reading has to start from the beginning.
    std::rewind(capture);
    std::string text;
    // An int, so that EOF stays distinct from the byte 0xff.
    for (int c; (c = std::fgetc(capture)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(capture);
    // Keys are padded to the longest, max_flips with 9 characters, plus two spaces: restarts has 8
    // and gets three. The row without bounds shows its two values where the others show a range.
    EXPECT_EQ(text, "Hyperparameters: one JSON object; every key is optional and no other key is "
                    "accepted.\n"
                    "  restarts   true or false, default false: restart from a new assignment\n"
                    "  offset     an integer from -10 to 10, default -3: added to every draw\n"
                    "  max_flips  an integer from 1 to 1000000000000, default 1000: flips at most\n"
                    "  noise      a real number from 0 to 1, default 0.5: probability of a random "
                    "move\n");
}

} // namespace
} // namespace vek::test
