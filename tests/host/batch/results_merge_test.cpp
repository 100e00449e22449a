// The merge of vek summarize reads each line for only the keys a summary uses: it must
// take, refuse and read every line as ResultRecord::from_json does, odd lines included,
// so that its summaries and counts are those of records read in full.
#include "host/batch/instance_family.hpp"
#include "host/batch/results_merge.hpp"
#include "host/batch/results_record.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/summary_accumulator.hpp"

#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vek::host {
namespace {

ResultRecord generated_record(std::uint64_t index, const std::string& outcome) {
    ResultRecord r;
    r.index = index;
    r.seed = "00000000000000" + std::to_string(10 + index % 90);
    r.variables = 100 + 100 * (index % 2);
    r.density = 4260;
    r.clauses = *r.variables * 4260 / 1000;
    r.fuel_budget = 1000000;
    r.outcome = outcome;
    r.fuel_used = static_cast<std::int64_t>(index * 7919 % 1000000);
    r.signature = index * 0x9e3779b97f4a7c15ull;
    r.memory_total = 4000;
    r.memory_peak = static_cast<std::int64_t>(3000 + index);
    r.wall_seconds = 0.25 * static_cast<double>(index % 7);
    r.reports = 1;
    r.verified = index % 3 != 0;
    r.error = "an error message with \"quotes\" and \\ and \u00e9";
    r.vek_version = "0.1.0";
    r.plugin = "/opt/vek/lib/libkelvane.so";
    r.plugin_sha256 = std::string(64, 'a');
    return r;
}

std::string line_of(const ResultRecord& r) {
    return boost::json::serialize(r.to_json());
}

// A record as vek writes it, and odd lines of every kind that the merge may meet.
std::vector<std::string> sample_lines() {
    std::vector<std::string> lines;
    for (std::uint64_t i = 0; i < 12; ++i) {
        static const char* const outcomes[] = {"solved", "fuel-exhausted", "crashed", "timed-out",
                                               "an-outcome-of-a-newer-vek"};
        lines.push_back(line_of(generated_record(i, outcomes[i % 5])));
    }
    ResultRecord file = generated_record(100, "solved");
    file.index.reset();
    file.density.reset();
    file.file = "instances/a.cnf";
    lines.push_back(line_of(file));
    file.seed_given = true; // the same file under a chosen seed: another instance
    lines.push_back(line_of(file));
    file.file = "instances/\xff\xfe.cnf"; // not UTF-8: written as file_hex
    lines.push_back(line_of(file));
    ResultRecord unnamed = generated_record(200, "solved"); // written before records named
    unnamed.plugin.reset();                                 // their plug-in
    lines.push_back(line_of(unnamed));
    ResultRecord long_error = generated_record(201, "crashed");
    long_error.error = std::string(20000, 'x'); // past any buffer on the stack
    lines.push_back(line_of(long_error));

    const std::string full = line_of(generated_record(300, "solved"));
    const std::string odd[] = {
        full.substr(0, full.size() / 2), // torn by a crash mid-write
        full + "{",                      // two lines run together
        full + " x",                     // trailing text
        "  " + full + " \r",             // whitespace around it
        "[" + full + "]",                // not an object
        "\"solved\"",
        "42",
        "null",
        "{}",
        "not json at all",                                               // not records
        R"({"seed":"0000000000000001","variables":100,"density":4260})", // no outcome
        R"({"outcome":7,"seed":"0000000000000001","variables":100,"density":4260})",
        R"({"outcome":"solved","seed":"0000000000000001","variables":100})", // no density
        R"({"outcome":"solved","file":"a.cnf","seed_given":true})",          // chosen seed missing
        R"({"outcome":"solved","file":"a.cnf","seed_given":"yes","seed":"01"})",
        R"({"outcome":"solved","file":5,"file_hex":"612e636e66"})",
        R"({"outcome":"solved","file_hex":"612e636e6"})",         // odd digit count
        R"({"outcome":"solved","file_hex":"zz"})",                // not hex
        R"({"outcome":"solved","file_hex":612})",                 // not a string
        R"({"outcome":"solved","file":"b.cnf","file_hex":"zz"})", // file wins over hex
        // Keys of a summary inside nested values do not count.
        R"({"x":{"outcome":"solved","seed":"01","variables":1,"density":2}})",
        // One line in two literals, joined on purpose (no comma between them).
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,)"
        R"("reports":[{"verified":false},{"wall_seconds":9}],"e":{"fuel_used":5}})",
        // Of duplicate keys, the last one counts.
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"outcome":3})",
        R"({"outcome":3,"seed":"01","variables":1,"density":2,"outcome":"crashed"})",
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"verified":false,)"
        R"("verified":true,"fuel_used":1,"fuel_used":[1]})",
        // Values of the wrong type or range.
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"verified":"no",)"
        R"("wall_seconds":3,"fuel_used":1.5,"memory_peak":18446744073709551615})",
        R"({"outcome":"solved","seed":"01","variables":-1,"density":2})",
        R"({"outcome":"solved","seed":"01","variables":2.0,"density":4294967296})",
        R"({"outcome":"solved","seed":"01","variables":1e2,"density":2,"fuel_used":1e3,)"
        R"("fuel_budget":-5,"plugin":null,"memory_peak":{}})",
        // Escapes in keys and values, which the parser hands over in parts.
        R"({"out\u0063ome":"sol\u0076ed","s\u0065ed":"0\u0031","variables":1,"density":2,)"
        R"("plugin":"\/opt\/lib\u00e9\"x\".so"})",
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"pl\u00fcgin":"p"})",
        // Settings: unknown (absent), none (null), a value, or a value of the wrong type
        // (unknown, as if absent); one instance under each is another run.
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"hyperparameters":null,)"
        R"("timeout_seconds":null,"memory_limit_bytes":null})",
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"hyperparameters":"{}",)"
        R"("timeout_seconds":2.5,"memory_limit_bytes":1048576,"plugin_sha256":"ab"})",
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"hyperparameters":"",)"
        R"("timeout_seconds":"2","memory_limit_bytes":-1,"memory_limit_default":true})",
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"hyperparameters":7,)"
        R"("memory_limit_bytes":4096,"memory_limit_default":true})",
        R"({"outcome":"solved","seed":"01","variables":1,"density":2,"hyperparameters":"{}",)"
        R"("timeout_seconds":2.5,"memory_limit_bytes":1048576,"plugin_sha256":"ac"})",
    };
    lines.insert(lines.end(), std::begin(odd), std::end(odd));
    return lines;
}

TEST(SummaryLineReader, ReadsEveryLineAsTheFullReaderDoes) {
    SummaryLineReader reader;
    for (const std::string& line : sample_lines()) {
        SCOPED_TRACE(line.substr(0, 300));
        const std::optional<ResultRecord> full = ResultRecord::from_json(line);
        const std::optional<ResultRecord> kept = reader.read(line);
        ASSERT_EQ(full.has_value(), kept.has_value());
        if (!full) {
            continue;
        }
        EXPECT_EQ(kept->identity, full->identity);
        EXPECT_TRUE(family_of(*kept) == family_of(*full));
        EXPECT_EQ(kept->outcome, full->outcome);
        EXPECT_EQ(kept->verified, full->verified);
        EXPECT_EQ(kept->wall_seconds, full->wall_seconds);
        EXPECT_EQ(kept->fuel_used, full->fuel_used);
        EXPECT_EQ(kept->memory_peak, full->memory_peak);
        // What a summary does not use is not read at all.
        EXPECT_FALSE(kept->error || kept->signature || kept->vek_version || kept->reports);
    }
}

std::string printed(const std::vector<FamilySummary>& families) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    print_results_summary(out, families, SummaryFormat::json);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(ResultsMerge, SummariesAndCountsAreThoseOfRecordsReadInFull) {
    // Every line three times over, across two streams, so that duplicates are met both
    // within a stream and across streams; blank lines are neither records nor skipped.
    const std::vector<std::string> lines = sample_lines();
    std::string first;
    std::string second;
    for (const std::string& line : lines) {
        first += line + "\n\n";
        second.append(line).append("\n").append(line).append("\n \t\n");
    }

    // The reference: each line read in full, the first record of each instance and
    // settings counted, the others counted as its family's duplicates.
    FamilySummaries reference;
    std::set<std::string> seen;
    std::size_t records = 0;
    std::size_t skipped = 0;
    std::size_t duplicates = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (const std::string& line : lines) {
            const std::optional<ResultRecord> r = ResultRecord::from_json(line);
            if (!r) {
                ++skipped;
            } else if (!seen.insert(run_key(*r)).second) {
                ++duplicates;
                reference.add_duplicate(*r);
            } else {
                ++records;
                reference.add(*r);
            }
        }
    }
    ASSERT_GT(records, 15u);
    ASSERT_GT(skipped, 15u);

    ResultsMerge merge;
    std::istringstream in1(first);
    std::istringstream in2(second);
    EXPECT_EQ(merge.add_stream(in1) + merge.add_stream(in2), records + duplicates);
    EXPECT_EQ(merge.records(), records);
    EXPECT_EQ(merge.skipped(), skipped);
    EXPECT_EQ(merge.duplicates(), duplicates);
    EXPECT_EQ(printed(merge.finish()), printed(reference.finish()));
}

TEST(ResultsMerge, CountsEachOfManyInstancesOnce) {
    // Enough instances for the table of seen digests to grow several times over.
    std::string text;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        ResultRecord r = generated_record(i, "solved");
        r.seed = std::to_string(1000000 + i);
        text += line_of(r) + "\n";
        if (i % 2 == 0) {
            r.outcome = "crashed"; // a second record of the instance: the first one counts
            text += line_of(r) + "\n";
        }
    }
    ResultsMerge merge;
    std::istringstream in(text);
    EXPECT_EQ(merge.add_stream(in), 7500u);
    EXPECT_EQ(merge.records(), 5000u);
    EXPECT_EQ(merge.duplicates(), 2500u);
    std::size_t solved = 0;
    for (const FamilySummary& f : merge.finish()) {
        EXPECT_EQ(f.summary.per_outcome[Outcome::crashed], 0u);
        solved += f.summary.per_outcome[Outcome::solved];
    }
    EXPECT_EQ(solved, 5000u);
}

} // namespace
} // namespace vek::host
