// What a batch child's standard error becomes: a first line fit for a JSON record, and a
// log file name that is safe and distinct whatever the instance is called.
#include "host/batch/child_errors.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <set>

namespace vek::host {
namespace {

TEST(ChildErrors, ValidUtf8KeepsWellFormedTextAndReplacesEverythingElse) {
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFFz", "a" + bad + "z"},
        {"\xC3", bad},                               // cut short at the end
        {"\xE2\x82", bad + bad},                     // each stray byte on its own
        {"\xC0\xAF", bad + bad},                     // overlong '/'
        {"\xED\xA0\x80", bad + bad + bad},           // a surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad}, // above U+10FFFF
        {"\x80x", bad + "x"},                        // a continuation byte alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(valid_utf8(c.in), c.out);
    }
}

TEST(ChildErrors, FirstLineIsTheFirstNonBlankOneAndAlwaysFitsARecord) {
    struct Case {
        std::string output;
        std::optional<std::string> line;
    };
    const std::string long_line(2000, 'y');
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"\n \n\t\r\n", std::nullopt},
        {"first\nsecond\n", "first"},
        {"\n\n  indented, trailing  \r\nnext", "  indented, trailing"},
        {"no line end", "no line end"},
        {long_line + "\n", std::string(max_error_line, 'y') + "..."},
        {"bytes \xFF\xFE here\n", "bytes \xEF\xBF\xBD\xEF\xBF\xBD here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.substr(0, 40));
        RunResult result;
        result.error_output = c.output;
        const std::optional<std::string> line = first_error_line(result);
        EXPECT_EQ(line, c.line);
        if (line) {
            // It survives a JSON round trip, as a record line must.
            const std::string text = boost::json::serialize(boost::json::value(*line));
            EXPECT_EQ(boost::json::parse(text).as_string(), *line);
        }
    }
}

TEST(ChildErrors, LogNamesAreSafeAndDistinctPerInstance) {
    const auto generated = [](std::uint64_t index, std::uint64_t variables, std::uint32_t density) {
        return BatchTask{index, {}, {variables, density}, {}};
    };
    const auto file = [](std::string path) { return BatchTask{std::nullopt, path, {}, {}}; };
    const auto seeded = [](std::string path, satisfiability::Seed seed) {
        return BatchTask{std::nullopt, path, {}, seed};
    };
    satisfiability::Seed unindexed = satisfiability::seed_of_index(3);
    unindexed[31] = 1;
    EXPECT_EQ(child_log_name(generated(17, 30, 3000)), "17-v30-d3000.log");
    const std::vector<BatchTask> tasks = {
        generated(17, 30, 3000),
        generated(17, 30, 4000), // a sweep: the same index at another density
        generated(17, 31, 3000),
        file("a.cnf"),
        file("dir/a.cnf"), // the same base name elsewhere
        file("../../etc/passwd"),
        file("x/.."),
        file("with space; $(rm -rf x) \xE2\x82\xAC.cnf"),
        file(std::string(300, 'n') + ".cnf"),
        file("-rf"),
        seeded("a.cnf", satisfiability::seed_of_index(0)), // a file under each of several seeds
        seeded("a.cnf", satisfiability::seed_of_index(1)),
        seeded("a.cnf", satisfiability::seed_of_index(UINT64_MAX)),
        seeded("a.cnf", unindexed), // a seed that is not an index's
        seeded(std::string(300, 'n') + ".cnf", unindexed),
    };
    EXPECT_EQ(child_log_name(seeded("a.cnf", satisfiability::seed_of_index(5))).substr(0, 6),
              "file-a");
    EXPECT_NE(child_log_name(seeded("a.cnf", satisfiability::seed_of_index(5))).find("-s5.log"),
              std::string::npos);
    std::set<std::string> names;
    for (const BatchTask& task : tasks) {
        const std::string name = child_log_name(task);
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "two instances share a log";
        EXPECT_LE(name.size(), 100u);
        EXPECT_NE(name[0], '.');
        EXPECT_NE(name[0], '-');
        EXPECT_EQ(name.substr(name.size() - 4), ".log");
        for (char c : name) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ||
                        c == '-')
                << "character " << static_cast<int>(static_cast<unsigned char>(c));
        }
    }
    // The name follows the path as given, so that a rerun finds the same log.
    EXPECT_EQ(child_log_name(file("dir/a.cnf")), child_log_name(file("dir/a.cnf")));
}

} // namespace
} // namespace vek::host
