// The result record's fields and the identity rule: every field reads back as written,
// settings keep "unknown" apart from "none", older records still read, and which changes
// of a record make another family, another run, or a duplicate. The README's table of
// the record is checked against the field table, key by key.
#include "host/batch/instance_family.hpp"
#include "host/batch/results_record.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vek::host {
namespace {

// A generated instance's record with every field set, each to a value of its own.
ResultRecord full_record() {
    ResultRecord r;
    r.index = 3;
    r.seed = std::string(62, '0') + "03";
    r.variables = 100;
    r.density = 4260;
    r.clauses = 426;
    r.fuel_budget = 1000000;
    r.hyperparameters = std::optional<std::string>(R"({"flips": 7})");
    r.timeout_seconds = std::optional<double>(2.5);
    r.memory_limit_bytes = std::optional<std::uint64_t>(1u << 30);
    r.outcome = "solved";
    r.fuel_used = 4242;
    r.signature = 18446744073709551615ull;
    r.memory_current = 0;
    r.memory_total = 9000;
    r.memory_peak = 7000;
    r.wall_seconds = 0.125;
    r.user_seconds = 0.0625;
    r.system_seconds = 0.03125;
    r.peak_rss_bytes = 3u << 20;
    r.reports = 2;
    r.reports_sha256 = std::string(64, 'c');
    r.flip_budget = 68768;
    r.jobs = 4;
    r.cpu = 3;
    r.verified = true;
    r.error = "a line";
    r.signal = 11;
    r.exit_status = 3;
    r.vek_version = "0.1.0";
    r.plugin = "/opt/vek/lib/libkelvane.so";
    r.plugin_sha256 = std::string(64, 'a');
    r.host = "node7";
    r.cpu_model = "Some CPU, 3 GHz";
    r.cpus = 15;
    r.kernel = "6.1.0";
    return *ResultRecord::from_json(boost::json::serialize(r.to_json()));
}

std::string line_of(const ResultRecord& r) {
    return boost::json::serialize(r.to_json());
}

TEST(ResultRecord, EveryFieldOfTheTableIsWrittenAndReadBack) {
    ResultRecord file = full_record();
    file.index.reset();
    file.density.reset();
    file.file = "a.cnf";
    file.seed_given = true;
    file.file_bytes = 12345;
    file.file_sha256 = std::string(64, 'b');
    file.memory_limit_default = true;
    file = *ResultRecord::from_json(line_of(file));
    EXPECT_EQ(file.identity, "file@" + *file.seed + ":a.cnf");
    // An external solver's record names the solver instead of the plug-in.
    ResultRecord solver = full_record();
    solver.solver = "picosat";
    solver.solver_command = "picosat -s {seed} {file}";
    solver.solver_shell = false;
    solver.solver_path = "/usr/bin/picosat";
    solver.solver_sha256 = std::string(64, 'd');
    solver.solver_version = "965";
    // Between them the three records hold every key of the table but file_hex.
    std::set<std::string> written;
    for (const ResultRecord& r : {full_record(), file, solver}) {
        const boost::json::object o = r.to_json();
        for (const auto& member : o) {
            written.insert(std::string(member.key()));
        }
        const std::optional<ResultRecord> back = ResultRecord::from_json(line_of(r));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->to_json(), o);
        EXPECT_EQ(back->identity, r.identity);
    }
    for (const FieldDescription& field : result_fields()) {
        if (field.key != "file_hex") {
            EXPECT_EQ(written.count(std::string(field.key)), 1u) << field.key;
        }
    }
    EXPECT_EQ(written.size() + 1, result_fields().size()) << "a key outside the field table";
}

TEST(ResultRecord, SettingsKeepUnknownApartFromNone) {
    struct Case {
        const char* line_settings; // the settings part of a line
        bool hyperparameters_known, hyperparameters_none;
        bool timeout_known, timeout_none;
    };
    const std::string base = R"({"outcome":"solved","seed":"01","variables":1,"density":2)";
    for (const Case& c : {
             Case{"", false, false, false, false},
             Case{R"(,"hyperparameters":null,"timeout_seconds":null)", true, true, true, true},
             Case{R"(,"hyperparameters":"","timeout_seconds":0.5)", true, false, true, false},
             // A value of the wrong type is as if absent.
             Case{R"(,"hyperparameters":5,"timeout_seconds":"5")", false, false, false, false},
         }) {
        SCOPED_TRACE(c.line_settings);
        const std::optional<ResultRecord> r = ResultRecord::from_json(base + c.line_settings + "}");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->hyperparameters.has_value(), c.hyperparameters_known);
        EXPECT_EQ(r->hyperparameters && !*r->hyperparameters, c.hyperparameters_none);
        EXPECT_EQ(r->timeout_seconds.has_value(), c.timeout_known);
        EXPECT_EQ(r->timeout_seconds && !*r->timeout_seconds, c.timeout_none);
        // Written again, each reads back the same: null stays null, absent stays absent.
        const std::optional<ResultRecord> again = ResultRecord::from_json(line_of(*r));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->hyperparameters, r->hyperparameters);
        EXPECT_EQ(again->timeout_seconds, r->timeout_seconds);
    }
}

TEST(ResultRecord, AnOlderRecordWithoutTheNewFieldsReads) {
    // As the vek before settings, CPU time and machine were recorded wrote it.
    const std::optional<ResultRecord> r = ResultRecord::from_json(
        R"({"index":0,"seed":"0000000000000000000000000000000000000000000000000000000000000000",)"
        R"("variables":100,"density":4200,"clauses":420,"fuel_budget":1000,"outcome":"solved",)"
        R"("fuel_used":5,"wall_seconds":0.1,"reports":2,"verified":true,"vek_version":"0.1.0",)"
        R"("plugin":"/p/libkelvane.so","plugin_sha256":"ab"})");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->hyperparameters || r->timeout_seconds || r->memory_limit_bytes ||
                 r->user_seconds || r->peak_rss_bytes || r->host || r->cpus);
    // Its unknown settings answer for any run of the same plug-in and budget, as before.
    ResultRecord wanted = full_record();
    wanted.plugin_sha256 = "ab";
    wanted.fuel_budget = 1000;
    EXPECT_TRUE(same_settings(*r, wanted));
    wanted.fuel_budget = 2000;
    EXPECT_FALSE(same_settings(*r, wanted));
}

// Which change of a record makes another family, another run of the same instance (no
// duplicate), or a rerun that the recorded run does not answer for.
TEST(ResultRecord, IdentityRuleSplitsFamiliesAndNamesDuplicates) {
    struct Case {
        const char* change;
        std::function<void(ResultRecord&)> apply;
        bool same_family;
        bool duplicate;   // equal run_key: merged into the first
        bool answers_for; // a rerun under the first record's settings skips it
    };
    const std::vector<Case> cases = {
        {"nothing", [](ResultRecord&) {}, true, true, true},
        {"another plug-in file", [](ResultRecord& r) { r.plugin_sha256 = std::string(64, 'c'); },
         false, false, false},
        {"the same file at another path", [](ResultRecord& r) { r.plugin = "/tmp/copy.so"; }, false,
         false, true},
        {"another fuel budget", [](ResultRecord& r) { r.fuel_budget = 5; }, false, false, false},
        {"no hyperparameters", [](ResultRecord& r) { r.hyperparameters.emplace(); }, false, false,
         false},
        {"other hyperparameters",
         [](ResultRecord& r) { r.hyperparameters = std::optional<std::string>("{}"); }, false,
         false, false},
        {"another timeout", [](ResultRecord& r) { r.timeout_seconds = std::optional(9.0); }, false,
         false, false},
        {"no timeout", [](ResultRecord& r) { r.timeout_seconds.emplace(); }, false, false, false},
        {"another memory limit",
         [](ResultRecord& r) { r.memory_limit_bytes = std::optional<std::uint64_t>(1u << 20); },
         false, false, false},
        {"measurements, outcome, version and machine",
         [](ResultRecord& r) {
             r.wall_seconds = 9;
             r.user_seconds = 8;
             r.peak_rss_bytes = 1;
             r.fuel_used = 1;
             r.outcome = "not-solved";
             r.vek_version = "9.9.9";
             r.host = "other";
             r.cpus = 1;
         },
         true, true, true},
        {"settings an older vek did not record",
         [](ResultRecord& r) {
             r.hyperparameters.reset();
             r.timeout_seconds.reset();
             r.memory_limit_bytes.reset();
         },
         false, false, true},
    };
    const ResultRecord first = full_record();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ResultRecord other = *ResultRecord::from_json(line_of(first));
        c.apply(other);
        other = *ResultRecord::from_json(line_of(other));
        EXPECT_EQ(family_of(other) == family_of(first), c.same_family);
        EXPECT_EQ(in_family(family_of(first), other), c.same_family);
        EXPECT_TRUE(in_family(family_of(other), other));
        EXPECT_EQ(run_key(other) == run_key(first), c.duplicate);
        EXPECT_EQ(same_settings(other, first), c.answers_for);
        // Another instance under the same settings is never a duplicate.
        ResultRecord next = other;
        next.index = 4;
        next.seed = std::string(62, '0') + "04";
        next = *ResultRecord::from_json(line_of(next));
        EXPECT_NE(run_key(next), run_key(other));
        EXPECT_TRUE(family_of(next) == family_of(other));
    }
}

TEST(ResultRecord, DefaultMemoryLimitsMatchWhateverTheyCameTo) {
    ResultRecord a = full_record();
    a.memory_limit_default = true;
    ResultRecord b = a;
    b.memory_limit_bytes = std::optional<std::uint64_t>(7u << 20); // another machine, --jobs
    EXPECT_EQ(run_key(a), run_key(b));
    EXPECT_TRUE(family_of(a) == family_of(b));
    EXPECT_TRUE(same_settings(b, a));
    // A limit given explicitly is another setting than the default, even at the same bytes.
    ResultRecord explicit_limit = a;
    explicit_limit.memory_limit_default.reset();
    EXPECT_NE(run_key(a), run_key(explicit_limit));
    EXPECT_FALSE(same_settings(explicit_limit, a));
}

TEST(InstanceFamily, OlderRecordsJoinTheOneFamilyThatAgreesAndNamesSayWhatDiffers) {
    const ResultRecord recent = full_record();
    ResultRecord old = recent;
    old.hyperparameters.reset();
    old.timeout_seconds.reset();
    old.memory_limit_bytes.reset();
    EXPECT_TRUE(answers_for(family_of(old), family_of(recent)));
    EXPECT_FALSE(answers_for(family_of(recent), family_of(old)));
    EXPECT_FALSE(answers_for(family_of(recent), family_of(recent)));
    ResultRecord other_budget = recent;
    other_budget.fuel_budget = 7;
    EXPECT_FALSE(answers_for(family_of(old), family_of(other_budget)));

    ResultRecord no_hyper = recent;
    no_hyper.hyperparameters.emplace();
    const std::vector<InstanceFamily> shown = {family_of(recent), family_of(no_hyper)};
    const std::string a = describe_family(shown[0], shown);
    const std::string b = describe_family(shown[1], shown);
    EXPECT_NE(a.find(R"(hyperparameters {"flips": 7})"), std::string::npos) << a;
    EXPECT_NE(b.find("no hyperparameters"), std::string::npos) << b;
    // Settings that do not differ are not named.
    EXPECT_EQ(a.find("timeout"), std::string::npos) << a;
    EXPECT_EQ(describe_family(shown[0]).find("hyperparameters"), std::string::npos);
}

// The README's table of the result record: one row per key, `key` | unit | meaning,
// exactly as the field table holds them, in its order.
TEST(ResultRecord, ReadmeTableIsTheFieldTable) {
    std::ifstream in(VEK_README_PATH);
    ASSERT_TRUE(in) << VEK_README_PATH;
    std::vector<std::string> rows;
    bool in_section = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind('#', 0) == 0) {
            in_section = line.find("The result record") != std::string::npos;
            continue;
        }
        if (in_section && line.rfind("| `", 0) == 0) {
            rows.push_back(line);
        }
    }
    std::vector<std::string> expected;
    std::string table;
    for (const FieldDescription& field : result_fields()) {
        expected.push_back("| `" + std::string(field.key) + "` | " + std::string(field.unit) +
                           " | " + std::string(field.meaning) + " |");
        table += expected.back() + "\n";
    }
    EXPECT_EQ(rows, expected) << "the README's section \"The result record\" should hold:\n"
                              << "| field | unit | meaning |\n|---|---|---|\n"
                              << table;
}

} // namespace
} // namespace vek::host
