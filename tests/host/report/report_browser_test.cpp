// vek report as a user runs it, its pages opened in headless Chromium: a small batch (with
// an instance file named like markup and a record whose error text is a script) gives a
// table of one row per record that sorts by fuel and filters by outcome, plots drawn with
// a size, points that name their instance, a screenshot that is not blank; a sweep gets
// its density plot; a comparison shows its verdict and scatter plot; bad inputs are
// refused with the reason.
#include "tests/host/report/headless_chromium.hpp"
#include "tests/host/report/png_image.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/process.hpp"
#include "tests/support/vek_run.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// The name holds no slash, so it can be a real file in the suite's folder. Parsed as markup it
// would add an img element, which the page's image count and the search for "<img" in the DOM
// would both show.
const std::string hostile_file = "<img src=x onerror=alert(1)>.cnf";
// The leading </script> would end a script element that held the text raw. If the script ran, the
// serialized body would carry data-pwned="1" in double quotes, a spelling this text itself does
// not contain, so finding it proves execution. The text has neither a double quote nor a
// backslash, which lets small_batch paste it into a JSON string unescaped.
const std::string hostile_error =
    "</script><script>document.body.setAttribute('data-pwned','1')</script>";

std::string unescape_html(std::string text) {
    // "&amp;" must come last: "&amp;lt;" then ends as the text "&lt;". Replaced first, it would
    // yield a fresh "&lt;" that the next pass turns into "<".
    const std::pair<std::string, std::string> refs[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& [ref, ch] : refs) {
        // The search resumes after the inserted character, so a replacement is not read again as
        // the start of another reference: "&amp;amp;" becomes "&amp;" and stays so.
        for (std::size_t at = 0; (at = text.find(ref, at)) != std::string::npos; at += ch.size()) {
            text.replace(at, ref.size(), ch);
        }
    }
    return text;
}

// All tests share one folder and one lazily built batch, so they can run in any order or alone.
// Each test writes its page under its own name and must leave the shared results file unchanged.
class ReportPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time apart; clearing the folder
        // first drops what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() / ("vek-report-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // A fatal failure in SetUp keeps the test body from running, so a missing browser gives one
    // clear failure per test instead of many confusing ones.
    void SetUp() override {
        ASSERT_FALSE(chromium_path().empty())
            << "no chromium found when CMake configured the tests; install it with "
               "tools/install-deps (Debian package chromium) and configure again";
    }

    static ProcessRun vek(std::vector<std::string> args) { return run_vek(dir_, args); }

    // The page's #selftest findings, parsed from the dumped DOM.
    static boost::json::object selftest(const fs::path& page, std::string* dom = nullptr) {
        const ProcessRun run = dump_dom(page, "#selftest", dir_ / "profile-selftest");
        EXPECT_TRUE(run.exited && run.status == 0) << run.err;
        const std::string open = "<pre id=\"selftest-result\">";
        const std::size_t start = run.out.find(open);
        // When the opening tag is missing, start is npos and this search finds nothing either, so
        // the check below covers both cases before any substr uses the positions.
        const std::size_t end = run.out.find("</pre>", start);
        // Failure returns an empty object. Callers assert that the result is not empty before they
        // call at(), which throws on a missing key.
        if (start == std::string::npos || end == std::string::npos) {
            ADD_FAILURE() << "no self-test result in the page:\n" << run.out.substr(0, 4000);
            return {};
        }
        // Filled only when the findings were found; otherwise the caller's string keeps its old
        // value.
        if (dom != nullptr) {
            *dom = run.out;
        }
        return boost::json::parse(
                   unescape_html(run.out.substr(start + open.size(), end - start - open.size())))
            .as_object();
    }

    // A small batch: generated instances (solved and out of fuel) and an instance file
    // with a hostile name, plus a record whose error text is a script.
    static const fs::path& small_batch() {
        // The lambda runs once, on the first call, and later calls return the same path. It needs
        // dir_ to exist, which SetUpTestSuite ensures.
        static const fs::path results = [] {
            fs::copy_file(fs::path(VEK_DATA_DIR) / "satlib/uf20-91/uf20-01.cnf",
                          dir_ / hostile_file);
            // The fuel budget has to leave some seeds unsolved: the table test looks up
            // "fuel-exhausted" among the outcomes and needs at least two different ones.
            const ProcessRun run =
                vek({"batch", "--plugin", VEK_PLUGIN_PATH, "-q", "--variables", "100", "--density",
                     "4260", "--seeds", "0..11", "--fuel", "300000", "--jobs", "4", "--out",
                     "small.jsonl", hostile_file});
            EXPECT_TRUE(run.exited) << run.out << run.err;
            // The added record has no fuel field, so it is a row that must sort last. Its seed is
            // "63" plus 62 zeros, 64 characters. The temporary stream closes at the end of the
            // statement, so the line is on disk before anything reads the file.
            std::ofstream(dir_ / "small.jsonl", std::ios::app)
                << R"({"index":99,"seed":"63)" << std::string(62, '0')
                << R"(","variables":100,"density":4260,"fuel_budget":300000,"outcome":"failed","error":")"
                << hostile_error << "\"}\n";
            return dir_ / "small.jsonl";
        }();
        return results;
    }

    // Counts from the results file itself, giving the tests an expected value that does not come
    // from the page under test.
    static std::map<std::string, std::size_t> outcome_counts(const fs::path& results) {
        std::map<std::string, std::size_t> counts;
        std::ifstream in(results);
        std::string line;
        while (std::getline(in, line)) {
            ++counts[std::string(boost::json::parse(line).at("outcome").as_string())];
        }
        return counts;
    }

    // Compares the whole set of ids, so an unexpected plot fails as well as a missing one.
    static void expect_plots_drawn(const boost::json::array& plots,
                                   const std::set<std::string>& expected) {
        std::set<std::string> ids;
        for (const boost::json::value& v : plots) {
            const boost::json::object& p = v.as_object();
            const std::string id(p.at("id").as_string());
            ids.insert(id);
            EXPECT_FALSE(p.at("caption").as_string().empty()) << id << " has no title";
            EXPECT_GT(p.at("width").to_number<double>(), 0) << id;
            EXPECT_GT(p.at("height").to_number<double>(), 0) << id;
            EXPECT_GT(p.at("points").to_number<double>(), 0) << id;
            // Every point names its instance on hover.
            EXPECT_EQ(p.at("titles"), p.at("points")) << id;
        }
        EXPECT_EQ(ids, expected);
    }

    // Static because SetUpTestSuite and the static helpers use it without a fixture object.
    static inline fs::path dir_;
};

TEST_F(ReportPage, TableSortsFiltersAndEveryPlotIsDrawn) {
    const fs::path& results = small_batch();
    const ProcessRun run = vek({"report", results.string(), "-o", "small.html"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::map<std::string, std::size_t> counts = outcome_counts(results);
    std::size_t records = 0;
    for (const auto& [o, c] : counts) {
        records += c;
    }
    // With a single outcome a filter that did nothing would still show the right rows.
    ASSERT_GE(counts.size(), 2u) << "the fixture needs several outcomes";

    const boost::json::object found = selftest(dir_ / "small.html");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.at("rows").to_number<std::size_t>(), records);

    // Sorting by fuel orders the rows (records without fuel last), and again reverses them.
    std::vector<double> ascending;
    std::size_t without_fuel = 0;
    for (const boost::json::value& v : found.at("fuel_ascending").as_array()) {
        const std::string text(v.as_string());
        if (text.empty()) {
            ++without_fuel;
        } else {
            // Blank texts may only come at the end: 10, 20, blank passes, while 10, blank, 20
            // fails when 20 is reached.
            EXPECT_EQ(without_fuel, 0u) << "a row with fuel after one without";
            ascending.push_back(std::stod(text));
        }
    }
    EXPECT_EQ(ascending.size() + without_fuel, records);
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    // Equal values count as sorted in both directions, so without a difference the two order
    // checks would prove nothing.
    EXPECT_LT(ascending.front(), ascending.back()) << "the fixture needs different fuel counts";
    std::vector<double> descending;
    for (const boost::json::value& v : found.at("fuel_descending").as_array()) {
        if (!v.as_string().empty()) {
            descending.push_back(std::stod(std::string(v.as_string())));
        }
    }
    // Read backwards, a descending list must ascend: 30, 20, 10 is checked as 10, 20, 30.
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));

    // Each outcome filter shows exactly that outcome's records.
    std::map<std::string, std::size_t> filtered;
    for (const boost::json::value& v : found.at("filters").as_array()) {
        const boost::json::object& f = v.as_object();
        const std::string outcome(f.at("outcome").as_string());
        filtered[outcome] = f.at("rows").to_number<std::size_t>();
        // The distinct outcomes among the rows left visible must be exactly one; the fatal check
        // also guards the [0] below.
        ASSERT_EQ(f.at("outcomes").as_array().size(), 1u) << outcome;
        EXPECT_EQ(f.at("outcomes").as_array()[0].as_string(), outcome);
    }
    // Comparing the maps catches a missing filter, an extra one and a wrong row count together.
    EXPECT_EQ(filtered, counts);

    expect_plots_drawn(found.at("plots").as_array(), {"plot-cactus", "plot-fuel"});
    // The out-of-fuel runs are censored points; the axes switch to linear and back.
    for (const boost::json::value& v : found.at("plots").as_array()) {
        if (v.at("id") == "plot-fuel") {
            EXPECT_EQ(v.at("censored").to_number<std::size_t>(), counts.at("fuel-exhausted"));
        }
        EXPECT_EQ(v.at("log"), true);
    }
    for (const boost::json::value& v : found.at("plots_linear").as_array()) {
        EXPECT_EQ(v.at("log"), false);
        EXPECT_GT(v.at("points").to_number<double>(), 0);
    }
}

TEST_F(ReportPage, RecordTextsStayTextAndNoScriptOfTheirsRuns) {
    ASSERT_EQ(vek({"report", small_batch().string(), "-o", "hostile.html"}).status, 0);
    std::string dom;
    const boost::json::object found = selftest(dir_ / "hostile.html", &dom);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.at("images"), 0) << "a file name became an element";
    EXPECT_EQ(found.at("scripts"), 2) << "an error text became a script";
    // The escaped name reads "&lt;img" in the dump, so only a real element can match.
    EXPECT_EQ(dom.find("<img"), std::string::npos);
    EXPECT_EQ(dom.find("data-pwned=\"1\""), std::string::npos);
    // Both show as text, in the table and in the rebuilt command.
    EXPECT_NE(dom.find("&lt;img src=x onerror=alert(1)&gt;.cnf"), std::string::npos);
    // The searched text stops before the script's first quote, so it does not depend on how quotes
    // are serialized.
    EXPECT_NE(dom.find("&lt;/script&gt;&lt;script&gt;document.body.setAttribute"),
              std::string::npos);
}

TEST_F(ReportPage, ScreenshotIsNotBlank) {
    ASSERT_EQ(vek({"report", small_batch().string(), "-o", "shot.html"}).status, 0);
    const fs::path png = VEK_SCREENSHOT_PATH;
    // Without this, a picture left by an earlier run could pass for the new one.
    fs::remove(png);
    const ProcessRun run = screenshot(dir_ / "shot.html", png, dir_ / "profile-shot");
    ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    const std::optional<PngImage> image = decode_png(slurp(png));
    ASSERT_TRUE(image) << png << " is not a PNG this test reads";
    EXPECT_EQ(image->width, 1280u);
    EXPECT_EQ(image->height, 800u);
    // Pixels that differ from the background (the top-left one): text, tables, rules.
    std::size_t drawn = 0;
    const std::size_t ch = image->channels;
    for (std::size_t p = 0; p < image->pixels.size(); p += ch) {
        // Compares three bytes per pixel, so in an RGBA image the alpha byte is ignored.
        if (!std::equal(image->pixels.begin() + p, image->pixels.begin() + p + 3,
                        image->pixels.begin())) {
            ++drawn;
        }
    }
    // The limit is one percent of the picture, 10240 of 1024000 pixels.
    EXPECT_GT(drawn, std::size_t(1280 * 800 / 100)) << "the screenshot is (nearly) blank";
}

TEST_F(ReportPage, SweepGetsItsSolvedFractionPerDensity) {
    const ProcessRun sweep =
        vek({"sweep", "--plugin", VEK_PLUGIN_PATH, "-q", "--variables", "60", "--densities",
             "3000:5000:1000", "--instances", "4", "--fuel", "1000000", "--out", "sweep.svg"});
    ASSERT_EQ(sweep.status, 0) << sweep.out << sweep.err;
    ASSERT_EQ(vek({"report", "sweep.jsonl", "-o", "sweep.html"}).status, 0);
    const boost::json::object found = selftest(dir_ / "sweep.html");
    ASSERT_FALSE(found.empty());
    // Densities 3000, 4000 and 5000 with four instances each make 12 records.
    EXPECT_EQ(found.at("rows"), 12);
    expect_plots_drawn(found.at("plots").as_array(), {"plot-cactus", "plot-fuel", "plot-density"});
    for (const boost::json::value& v : found.at("plots").as_array()) {
        if (v.at("id") == "plot-density") {
            EXPECT_EQ(v.at("points"), 3) << "one point per density";
        }
    }
}

TEST_F(ReportPage, ComparisonShowsItsVerdictAndScatter) {
    const ProcessRun compare =
        vek({"compare", VEK_PLUGIN_PATH, VEK_PLUGIN_PATH, "--seeds", "0..5", "--variables", "100",
             "--density", "4260", "--fuel", "400000", "-q", "--out", "cmp"});
    ASSERT_EQ(compare.status, 0) << compare.out << compare.err;
    ASSERT_EQ(vek({"report", "cmp", "-o", "cmp.html"}).status, 0);
    const std::string verdict(
        boost::json::parse(slurp(dir_ / "cmp" / "summary.json")).at("verdict").as_string());
    // An empty verdict would let the search below match an empty paragraph.
    ASSERT_FALSE(verdict.empty());
    std::string dom;
    const boost::json::object found = selftest(dir_ / "cmp.html", &dom);
    ASSERT_FALSE(found.empty());
    EXPECT_NE(dom.find("<p id=\"verdict\" class=\"verdict\">" + verdict + "</p>"),
              std::string::npos)
        << verdict;
    EXPECT_EQ(found.at("rows"), 12) << "A's and B's record of each of 6 instances";
    // The expected command is rebuilt, not copied: the single --fuel 400000 appears as --fuel-a
    // and --fuel-b, and -q is gone.
    EXPECT_NE(dom.find(std::string("<code class=\"command\">vek compare ") + VEK_PLUGIN_PATH + " " +
                       VEK_PLUGIN_PATH +
                       " --seeds 0..5 --variables 100 --density 4260 --fuel-a 400000 "
                       "--fuel-b 400000 --out cmp</code>"),
              std::string::npos);
    expect_plots_drawn(found.at("plots").as_array(), {"plot-cactus", "plot-fuel", "plot-scatter"});
}

TEST_F(ReportPage, SubmitFolderNamesItsJobsCommandAndTimeout) {
    const ProcessRun submit =
        vek({"submit", "--dry-run", "--dir", "job", "--tasks", "2", "--plugin", VEK_PLUGIN_PATH,
             "--seeds", "0..3", "--variables", "100", "--density", "4260", "--fuel", "300000",
             "--timeout", "30"});
    ASSERT_EQ(submit.status, 0) << submit.out << submit.err;
    // Task 1 ran; task 2 has not started.
    const ProcessRun task =
        vek({"batch", "--shard", "1/2", "--plugin", VEK_PLUGIN_PATH, "-q", "--seeds", "0..3",
             "--variables", "100", "--density", "4260", "--fuel", "300000", "--timeout", "30",
             "--out", "job/results/shard-1.jsonl"});
    ASSERT_EQ(task.status, 0) << task.out << task.err;
    ASSERT_EQ(vek({"report", "job", "-o", "job.html"}).status, 0);
    std::string dom;
    const boost::json::object found = selftest(dir_ / "job.html", &dom);
    ASSERT_FALSE(found.empty());
    // Seeds 0..3 are four instances, and shard 1 of 2 holds half of them.
    EXPECT_EQ(found.at("rows"), 2) << "the records of shard 1 of 2";
    // The page shows the shard as the letter i, one command standing for both tasks.
    EXPECT_NE(dom.find("<code class=\"command\">vek batch --shard i/2 "), std::string::npos);
    EXPECT_NE(dom.find("--timeout 30"), std::string::npos);
    EXPECT_NE(dom.find("<td>30 s per solve"), std::string::npos);
}

TEST_F(ReportPage, BadInputsAreRefusedWithTheReason) {
    std::ofstream(dir_ / "empty.jsonl").flush();
    fs::create_directories(dir_ / "nothing");
    fs::create_directories(dir_ / "cmp-alone");
    // The folder has a comparison's file but not one record in it, which gets a different message
    // from a folder with nothing inside.
    std::ofstream(dir_ / "cmp-alone" / "compare.jsonl").flush();
    struct Case {
        std::vector<std::string> inputs;
        std::string says;
    };
    const Case cases[] = {
        {{"missing.jsonl"}, "cannot read the results file missing.jsonl"},
        {{"empty.jsonl"}, "empty.jsonl holds no result records"},
        {{"nothing"}, "nothing holds no result records"},
        {{"cmp-alone"}, "holds no comparisons yet"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"report"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        args.insert(args.end(), {"-o", "refused.html"});
        const ProcessRun run = vek(args);
        EXPECT_EQ(run.status, 2) << c.inputs[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // All cases share this output name, so a page written despite a refusal would show up
        // here.
        EXPECT_FALSE(fs::exists(dir_ / "refused.html")) << c.inputs[0];
    }
}

} // namespace
} // namespace vek::test
