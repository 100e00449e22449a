/*
 * Turns the paths given to vek report into one ReportInputs. A folder goes to add_folder, which
 * passes a comparison on to add_compare_folder and otherwise reads the results files inside; a
 * path that is not a folder goes straight to add_results_file. The helpers add to the same struct,
 * so records and duplicates pile up across paths and the newest time only moves forward. Unusable
 * input ends the read with an InputError, so the caller gets no half-filled result.
 */
#include "host/report/report_input.hpp"

#include "host/batch/results_merge.hpp"
#include "host/compare/compare_summary.hpp"
#include "host/errors/errors.hpp"

#include <boost/json/parse.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace vek::host {

namespace {

namespace fs = std::filesystem;

// A failed stat is passed over: the time serves the page's date row, and newest then keeps its
// earlier value, or 0 for unknown.
void note_time(ReportInputs& into, const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        into.newest = std::max(into.newest, st.st_mtime);
    }
}

// Takes a results file; adds its records. Returns how many lines it held that are
// records (duplicates included).
std::size_t add_results_file(ReportInputs& into, const fs::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw InputError("cannot read the results file " + file.string() +
                         " (check the path and its permissions)");
    }
    // into.results is shared by the files read so far, so this file's share is a difference of
    // totals. With 10 records and 2 duplicates before and 13 and 4 after, it is 17 - 12 = 5.
    // Counting duplicates keeps a file that merely repeats known records from looking empty.
    const std::size_t before = into.results.records.size() + into.results.duplicates;
    read_results(in, into.results);
    note_time(into, file);
    return into.results.records.size() + into.results.duplicates - before;
}

// Expects that compare.jsonl exists, which add_folder has tested; a failed open is therefore
// reported as a matter of permissions.
void add_compare_folder(ReportInputs& into, const fs::path& dir) {
    const fs::path lines = dir / "compare.jsonl";
    std::ifstream in(lines);
    if (!in) {
        throw InputError("cannot read " + lines.string() + " (check its permissions)");
    }
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines, also those with just a carriage return, are passed over without counting as
        // skipped.
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        if (std::optional<CompareRecord> r = CompareRecord::from_json(line)) {
            into.comparisons.push_back(std::move(*r));
        } else {
            // A line that does not parse, such as one cut short, is counted and the reading goes
            // on.
            ++into.compare_skipped;
        }
    }
    note_time(into, lines);
    // is_comparison() tests this vector and the page takes its first element, so a comparison
    // without lines must stop here.
    if (into.comparisons.empty()) {
        throw InputError(lines.string() +
                         " holds no comparisons yet; run vek compare into this folder first");
    }
    // A missing summary.json needs no test of its own: the unopened stream yields an empty text,
    // which fails to parse and leads to the recomputed verdict below.
    std::ifstream summary(dir / "summary.json");
    std::string text((std::istreambuf_iterator<char>(summary)), std::istreambuf_iterator<char>());
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(text, ec);
    // The order of the tests matters: as_object() throws on a value of another kind, and at() on a
    // missing key.
    if (!ec && v.is_object() && v.as_object().contains("verdict") &&
        v.as_object().at("verdict").is_string()) {
        into.verdict = std::string(v.as_object().at("verdict").as_string());
    } else {
        // The folder of a comparison that stopped before its summary: the same verdict,
        // from the lines.
        into.verdict = compare_verdict(summarize_comparison(into.comparisons));
    }
}

// compare.jsonl decides first: a folder that holds it is read as a comparison, and a job.json or
// results files beside it are ignored.
void add_folder(ReportInputs& into, const fs::path& dir) {
    if (fs::exists(dir / "compare.jsonl")) {
        add_compare_folder(into, dir);
        return;
    }
    // A plain folder of results files has no job.json; job then stays as it was and the page
    // rebuilds the commands from the records.
    if (fs::exists(dir / "job.json")) {
        into.job = read_job(dir.string());
    }
    const std::vector<fs::path> files = results_files_in(dir);
    std::size_t held = 0;
    for (const fs::path& f : files) {
        held += add_results_file(into, f);
    }
    // The test is on the folder's total, so an empty shard file is accepted as long as another
    // file holds a record: 0 + 5 passes, 0 + 0 does not.
    if (held == 0) {
        throw InputError(dir.string() +
                         " holds no result records: give a results file, the --dir of a vek "
                         "submit whose tasks have started, or the --out folder of vek compare");
    }
}

} // namespace

ReportInputs read_report_inputs(const std::vector<std::string>& paths) {
    ReportInputs into;
    into.paths = paths;
    for (const std::string& path : paths) {
        std::error_code ec;
        // With an error code the test gives false for a missing path instead of throwing. The path
        // then goes to add_results_file, whose failed open gives the InputError that names it.
        if (fs::is_directory(path, ec)) {
            add_folder(into, path);
        } else if (add_results_file(into, path) == 0) {
            throw InputError(path + " holds no result records (JSON Lines written by vek batch "
                                    "or vek sweep); nothing to report");
        }
    }
    // What a path holds is known only once it has been read, so this comes after the loop. It also
    // refuses two compare folders, whose lines would otherwise be mixed in one vector.
    if (into.is_comparison() && paths.size() > 1) {
        throw InputError("a vek compare folder makes a report of its own; give it alone");
    }
    return into;
}

} // namespace vek::host
