// Summaries in-process: nearest-rank statistics, CSV and JSON that agree key for key and
// digit for digit, families kept apart, the Wilson interval and readable counts.
#include "host/batch/number_text.hpp"
#include "host/batch/results_file.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/wilson_interval.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace vek::host {
namespace {

// Lines go through read_results, the reader under test elsewhere in the summary's path, so the
// records are the ones a results file with these lines would give. A skipped line fails the
// calling test but does not stop it: the records that were read are still returned.
std::vector<ResultRecord> records_of(const std::string& lines) {
    std::istringstream in(lines);
    ReadResults read;
    read_results(in, read);
    EXPECT_EQ(read.skipped, 0u);
    return read.records;
}

// print_results_summary writes to a FILE*, so open_memstream gives it a stream that collects its
// output in memory. The buffer is allocated by the stream and belongs to the caller, hence the
// free after the text is copied out.
std::string printed(const std::vector<FamilySummary>& families, SummaryFormat format) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    print_results_summary(out, families, format);
    // Closing comes before the copy because buffer and size are only brought up to date by a flush
    // or a close; read earlier, they could still be null and 0.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// from_chars ignores the locale, and the check on end makes the number fill the whole text: "0.1x"
// fails although 0.1 could be read from it, and so does an empty field.
double parsed(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
    return value;
}

// Splits at every separator and knows nothing of CSV quoting, so a quoted field that holds a comma
// has to be replaced before the call. An empty line gives no fields.
std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, separator);) {
        fields.push_back(field);
    }
    // getline reports no field after a final separator: "a,b," would give only "a" and "b".
    // Without the extra empty field, a row whose last column is empty would be one shorter than
    // the header.
    if (!line.empty() && line.back() == separator) {
        fields.emplace_back();
    }
    return fields;
}

// The JSON summary's objects as key -> the value's text exactly as written (no parser
// in between that could round a number).
std::vector<std::map<std::string, std::string>> json_tokens(const std::string& json) {
    std::vector<std::map<std::string, std::string>> objects;
    // Matches a brace pair with no brace inside, so it works for flat objects whose texts hold no
    // braces.
    const std::regex object(R"(\{[^{}]*\})");
    // A value is either a quoted text, in which commas and escaped quotes do not end it, or
    // everything up to the next comma or closing brace. From {"a":1.50,"b":"x,y"} come 1.50 and
    // "x,y", the latter with its quotes. The value begins right after the colon, so the JSON must
    // be written without spaces there.
    const std::regex member(R"re("([^"]+)":("(?:[^"\\]|\\.)*"|[^,}]+))re");
    for (std::sregex_iterator o(json.begin(), json.end(), object), end; o != end; ++o) {
        // The match is copied into a named string because the inner iterator points into it and
        // needs it alive for the whole loop.
        const std::string text = o->str();
        auto& tokens = objects.emplace_back();
        for (std::sregex_iterator m(text.begin(), text.end(), member); m != end; ++m) {
            tokens[(*m)[1]] = (*m)[2];
        }
    }
    return objects;
}

// The statistics are elements of the sample, never averages, so exact equality is right even for
// doubles: {4, 1} has the median 1, not 2.5. {2, 2, 1, 1} sorts to 1, 1, 2, 2, where rank 2 gives
// 1 and rank ceil(3.6) = 4 gives 2.
TEST(Spread, NearestRankMedianAndNinetiethPercentileOfHandMadeSamples) {
    struct Case {
        std::vector<double> sample;
        double median, p90;
    };
    // Rank ceil(q n): n = 1 -> 1, 1; n = 2 -> 1, 2; n = 10 -> 5, 9; n = 11 -> 6, 10.
    for (Case c : {Case{{5}, 5, 5}, Case{{4, 1}, 1, 4}, Case{{3, 1, 2}, 2, 3},
                   Case{{2, 2, 1, 1}, 1, 2}, Case{{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 5, 9},
                   Case{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 6, 10},
                   Case{{0.1, 0.30000000000000004, 0.2}, 0.2, 0.30000000000000004}}) {
        SCOPED_TRACE(c.sample.size());
        const Spread s = spread_of(c.sample);
        EXPECT_EQ(s.median, c.median);
        EXPECT_EQ(s.p90, c.p90);
    }
    // Fuel counts stay integers: 2^53 + 1 is not a double.
    std::vector<std::int64_t> fuel = {9007199254740993, 1, 9007199254740995};
    // Of three values the ranks are 2 and 3, so both large counts are picked. A detour through
    // double would turn the median into 9007199254740992.
    const Spread f = spread_of(fuel);
    EXPECT_EQ(f.median, 9007199254740993);
    EXPECT_EQ(f.p90, 9007199254740995);
}

// Two families with awkward numbers; the first has every field, so that its JSON object
// holds every CSV column.
constexpr const char* two_families =
    R"({"index":0,"seed":"00","variables":20,"density":4000,"plugin":"/p/lib,a.so","plugin_sha256":"ab","fuel_budget":9007199254740995,"hyperparameters":"x=1","timeout_seconds":2.5,"memory_limit_bytes":1048576,"outcome":"solved","fuel_used":9007199254740993,"wall_seconds":0.1,"user_seconds":0.07,"system_seconds":0.01,"memory_peak":7})"
    "\n"
    R"({"index":1,"seed":"01","variables":20,"density":4000,"plugin":"/p/lib,a.so","plugin_sha256":"ab","fuel_budget":9007199254740995,"hyperparameters":"x=1","timeout_seconds":2.5,"memory_limit_bytes":1048576,"outcome":"not-solved","fuel_used":11056057068,"wall_seconds":0.30000000000000004,"user_seconds":0.2,"system_seconds":0.05,"memory_peak":9})"
    "\n"
    R"({"index":2,"seed":"02","variables":20,"density":4000,"plugin":"/p/lib,a.so","plugin_sha256":"ab","fuel_budget":9007199254740995,"hyperparameters":"x=1","timeout_seconds":2.5,"memory_limit_bytes":1048576,"outcome":"fuel-exhausted","fuel_used":9007199254740995,"wall_seconds":1e-7})"
    "\n"
    R"({"index":0,"seed":"00","variables":20,"density":3000,"outcome":"timed-out","wall_seconds":12345.678901234567})"
    "\n";

TEST(SummaryFormats, CsvAndJsonShareKeysAndEveryDigit) {
    const std::vector<FamilySummary> families = summarize_by_family(records_of(two_families));
    ASSERT_EQ(families.size(), 2u);
    const std::string csv = printed(families, SummaryFormat::csv);
    const std::string json = printed(families, SummaryFormat::json);
    // A real parser checks the syntax first, since the patterns of json_tokens would also find
    // members in malformed text.
    ASSERT_TRUE(boost::json::parse(json).is_array()) << json;
    EXPECT_EQ(boost::json::parse(json).as_array().size(), 2u);

    // The stream is read in step with the families: the header here, then one row in each turn of
    // the loop below, so row f, object f and families[f] belong together.
    std::istringstream lines(csv);
    std::string header_line;
    std::getline(lines, header_line);
    const std::vector<std::string> header = split(header_line, ',');
    // Each outcome has its column even when no run ended that way, as with "failed" here.
    for (const Outcome outcome : all_outcomes) {
        EXPECT_NE(std::find(header.begin(), header.end(), record_text(outcome)), header.end())
            << record_text(outcome);
    }
    const auto objects = json_tokens(json);
    ASSERT_EQ(objects.size(), 2u);
    for (std::size_t f = 0; f < families.size(); ++f) {
        SCOPED_TRACE(describe_family(families[f].family));
        std::string row_line;
        ASSERT_TRUE(std::getline(lines, row_line));
        // The plug-in's path holds a comma, so the CSV quotes it; put it back together.
        const std::string quoted = "\"/p/lib,a.so\"";
        // Only the family of density 4000 has a plug-in. The placeholder must go in before the
        // split, or the path's comma would make one field too many and the size check would stop
        // the test.
        const bool has_plugin = row_line.find(quoted) != std::string::npos;
        if (has_plugin) {
            row_line.replace(row_line.find(quoted), quoted.size(), "PLUGIN");
        }
        const std::vector<std::string> row = split(row_line, ',');
        ASSERT_EQ(row.size(), header.size()) << row_line;
        std::map<std::string, std::string> csv_fields;
        for (std::size_t i = 0; i < header.size(); ++i) {
            csv_fields[header[i]] = row[i];
        }
        const auto& tokens = objects[f];
        // Every JSON key is a CSV column with the same text; every other column is empty.
        for (const auto& [key, field] : csv_fields) {
            SCOPED_TRACE(key);
            if (!tokens.count(key)) {
                EXPECT_EQ(field, "");
            } else if (key == "plugin") {
                EXPECT_EQ(field, "PLUGIN");
                EXPECT_EQ(tokens.at(key), "\"/p/lib,a.so\"");
            } else if (tokens.at(key).front() == '"') {
                // A text (none here needs escapes): the CSV holds it unquoted.
                EXPECT_EQ("\"" + field + "\"", tokens.at(key));
            } else {
                // Numbers are compared as text, so two spellings of the same value, such as 0.1
                // and 0.10, would count as a difference.
                EXPECT_EQ(field, tokens.at(key));
            }
        }
        // The family with every field leaves out only what a family's row never has (the
        // instance of an instance's row) and the quartiles censored by its unsolved runs
        // (one of three solved: the first quartile is a measurement, the others are not).
        if (f == 1) {
            // Index 1 is the family of density 4000, although its records come first in the input.
            // Its quartiles have ranks 1, 2 and 3 of three runs, and with one run solved only rank
            // 1 has a cost. Comparing the whole set also catches a value that goes missing
            // unexpectedly.
            std::set<std::string> absent;
            for (const std::string& key : header) {
                if (!tokens.count(key)) {
                    absent.insert(key);
                }
            }
            EXPECT_EQ(absent, (std::set<std::string>{
                                  "instance", "fuel_to_solve_median", "fuel_to_solve_q3",
                                  "cpu_seconds_to_solve_median", "cpu_seconds_to_solve_q3"}));
        } else {
            EXPECT_LT(tokens.size(), header.size());
        }

        // Numbers read back exactly; counts are written as integers.
        const ResultsSummary& s = families[f].summary;
        // Exact equality holds only if the text has enough digits to give back the same double. A
        // missing column would show up as an empty text, which parsed rejects.
        EXPECT_EQ(parsed(csv_fields["solved_fraction"]), s.solved_fraction);
        ASSERT_TRUE(s.wall_seconds);
        EXPECT_EQ(parsed(csv_fields["wall_seconds_median"]), s.wall_seconds->median);
        EXPECT_EQ(parsed(csv_fields["wall_seconds_p90"]), s.wall_seconds->p90);
        // The record of density 3000 has no fuel count, so its family has no fuel statistics to
        // compare.
        if (s.fuel_used) {
            EXPECT_EQ(csv_fields["fuel_used_median"], std::to_string(s.fuel_used->median));
            EXPECT_EQ(csv_fields["fuel_used_p90"], std::to_string(s.fuel_used->p90));
        }
        EXPECT_EQ(csv_fields["instances"], std::to_string(s.instances));
    }
    // The family of density 4000 with its fields and nearest-rank statistics.
    const auto& full = objects[1];
    // Unsolved runs count in these statistics too: the fuel values sort to 11056057068,
    // 9007199254740993, 9007199254740995, and ranks 2 and 3 give the median and p90. The wall
    // times sort to 1e-7, 0.1, 0.30000000000000004, hence the median 0.1.
    EXPECT_EQ(full.at("density"), "4000");
    EXPECT_EQ(full.at("fuel_budget"), "9007199254740995");
    EXPECT_EQ(full.at("not-solved"), "1");
    EXPECT_EQ(full.at("fuel-exhausted"), "1");
    EXPECT_EQ(full.at("fuel_used_median"), "9007199254740993"); // 2^53 + 1, not rounded
    EXPECT_EQ(full.at("fuel_used_p90"), "9007199254740995");
    EXPECT_EQ(full.at("wall_seconds_median"), "0.1");
    EXPECT_EQ(full.at("solved_fraction"), "0.3333333333333333");
    EXPECT_EQ(objects[0].at("wall_seconds_median"), "12345.678901234567");
    // A setting the records lack is left out of the object, not written as null or as an empty
    // text.
    EXPECT_EQ(objects[0].count("plugin"), 0u);
}

TEST(SummaryFamilies, DifferentFamiliesAreNeverMerged) {
    struct Case {
        const char* name;
        std::string lines;
        std::vector<std::size_t> instances_per_family;
    };
    // The extra text is spliced in before the closing brace, so it must be empty or begin with a
    // comma.
    const auto gen = [](int index, int variables, int density, const char* extra) {
        return "{\"index\":" + std::to_string(index) + ",\"seed\":\"0" + std::to_string(index) +
               "\",\"variables\":" + std::to_string(variables) +
               ",\"density\":" + std::to_string(density) + ",\"outcome\":\"solved\"" + extra +
               "}\n";
    };
    // The expected counts stand in the order in which the families are returned: under
    // "variables", the one record with 20 variables comes before the two with 30. In the last case
    // files of 5 and 9 variables share a family, and the failed run counts as an instance like the
    // solved one.
    const std::vector<Case> cases = {
        {"one family", gen(0, 20, 4000, "") + gen(1, 20, 4000, ""), {2}},
        {"variables", gen(0, 20, 4000, "") + gen(0, 30, 4000, "") + gen(1, 30, 4000, ""), {1, 2}},
        {"density", gen(0, 20, 4000, "") + gen(0, 20, 4100, ""), {1, 1}},
        {"plug-in",
         gen(0, 20, 4000, R"(,"plugin":"a.so")") + gen(1, 20, 4000, R"(,"plugin":"b.so")"),
         {1, 1}},
        {"fuel budget",
         gen(0, 20, 4000, R"(,"fuel_budget":1000)") + gen(1, 20, 4000, R"(,"fuel_budget":2000)") +
             gen(2, 20, 4000, R"(,"fuel_budget":1000)"),
         {2, 1}},
        {"files of any size are one family",
         gen(0, 20, 4000, "") + "{\"file\":\"a.cnf\",\"variables\":5,\"outcome\":\"solved\"}\n"
                                "{\"file\":\"b.cnf\",\"variables\":9,\"outcome\":\"failed\"}\n",
         {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FamilySummary> families = summarize_by_family(records_of(c.lines));
        ASSERT_EQ(families.size(), c.instances_per_family.size());
        for (std::size_t i = 0; i < families.size(); ++i) {
            EXPECT_EQ(families[i].summary.instances, c.instances_per_family[i]) << i;
        }
        // One table per family, each under the line that names it.
        const std::string table = printed(families, SummaryFormat::table);
        std::size_t tables = 0;
        // The newline in the pattern ties the word to the start of a line and requires a line
        // above it, where the family's name stands.
        for (std::size_t at = table.find("\ninstances "); at != std::string::npos;
             at = table.find("\ninstances ", at + 1)) {
            ++tables;
        }
        EXPECT_EQ(tables, families.size()) << table;
        // The list has to be complete before the first name is made, because describe_family words
        // a name by what differs among the families shown.
        std::vector<InstanceFamily> shown;
        for (const FamilySummary& f : families) {
            shown.push_back(f.family);
        }
        for (const FamilySummary& f : families) {
            EXPECT_NE(table.find(describe_family(f.family, shown) + "\ninstances "),
                      std::string::npos)
                << table;
        }
        const std::string csv = printed(families, SummaryFormat::csv);
        // One line for the header and one per family; counting newlines works because no field
        // here contains one.
        EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')),
                  families.size() + 1)
            << csv;
    }
}

// The tolerance fits bounds given to five decimals. The interval stays within 0 and 1 and has a
// width even at the extremes: 0 of 10 reaches up to 0.27753, and 10 of 10 mirrors it from 0.72247.
// With no trials nothing is known, so the result is the whole range from 0 to 1.
TEST(WilsonInterval, NinetyFivePercentBoundsOfKnownProportions) {
    struct Case {
        std::size_t successes, trials;
        double low, high;
    };
    for (const Case& c :
         {Case{0, 10, 0, 0.27753}, Case{10, 10, 0.72247, 1}, Case{5, 10, 0.23659, 0.76341},
          Case{1, 20, 0.00888, 0.23613}, Case{0, 0, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.successes) + "/" + std::to_string(c.trials));
        const Interval i = wilson_interval_95(c.successes, c.trials);
        EXPECT_NEAR(i.low, c.low, 1e-5);
        EXPECT_NEAR(i.high, c.high, 1e-5);
    }
}

TEST(NumberText, LargeCountsAsPowersOfTenAndDoublesInShortestExactForm) {
    struct Count {
        std::int64_t value;
        const char* text;
    };
    // A count is shortened without losing a digit: 2500000 becomes 2.5e6, while 1234567 and
    // INT64_MAX stay written out. 10000 keeps its plain form, and 100000 is already 1e5.
    for (const Count& c : {Count{100000000, "1e8"}, Count{2500000, "2.5e6"}, Count{10000, "10000"},
                           Count{1234567, "1234567"}, Count{100000, "1e5"}, Count{0, "0"},
                           Count{INT64_MAX, "9223372036854775807"}}) {
        EXPECT_EQ(readable_count(c.value), c.text);
    }
    // Whatever form is chosen, it must read back as the same double, including 1/3, which has no
    // finite decimal form, and the very small 1e-300.
    for (double d : {0.1, 1.0 / 3, 4.26, 1.1056057068e10, 1e-300, 123456789012345678.0}) {
        EXPECT_EQ(parsed(shortest_text(d)), d);
    }
    // A whole number of this size comes out as plain digits, with neither an exponent nor a
    // trailing ".0".
    EXPECT_EQ(shortest_text(11056057068), "11056057068");
}

} // namespace
} // namespace vek::host
