// `vek summarize`: the summary tables of one or more results files, one per family of
// instances (shard outputs are merged; an instance recorded twice counts once).
#include "host/batch/per_run_table.hpp"
#include "host/batch/results_merge.hpp"
#include "host/batch/results_summary.hpp"
#include "host/cli/commands.hpp"
#include "host/errors/errors.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace vek::host {

namespace {

// Takes a folder: the --dir of a vek submit (its results/shard-*.jsonl) or a folder of
// results files (*.jsonl); merges every file. Returns the records they held.
std::size_t add_folder(ResultsMerge& merge, const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path shards = fs::path(folder) / "results";
    // `from` serves only the error message, naming the results subfolder when there is one; the
    // listing itself starts from `folder`.
    const fs::path from = fs::is_directory(shards) ? shards : fs::path(folder);
    const std::vector<fs::path> files = results_files_in(folder);
    if (files.empty()) {
        throw InputError(
            from.string() +
            " is a directory with no results files (*.jsonl); give the --dir of a vek submit "
            "whose tasks have started, or the results files themselves");
    }
    // The sum lets the caller tell a folder whose files are all still empty from one with results.
    std::size_t held = 0;
    for (const fs::path& f : files) {
        std::ifstream in(f);
        if (!in) {
            throw InputError("cannot read the results file " + f.string());
        }
        held += merge.add_stream(in);
    }
    return held;
}

struct SummarizeCommand {
    std::vector<std::string> files;
    std::string format = "table";
    bool per_run = false;
};

int run_summarize(const SummarizeCommand& c) {
    SummaryFormat format = SummaryFormat::table;
    if (c.format == "csv") {
        format = SummaryFormat::csv;
    } else if (c.format == "json") {
        format = SummaryFormat::json;
    } else if (c.format != "table") {
        throw InputError("--format '" + c.format + "' must be table, csv or json");
    }
    // With --per-run, each record is written as it is read (duplicates merged), so that
    // millions of records stream through.
    std::optional<PerRunWriter> rows;
    if (c.per_run) {
        rows.emplace(stdout, format);
    }
    ResultsMerge merge(c.per_run ? std::function<void(const ResultRecord&)>(
                                       [&](const ResultRecord& r) { rows->add(r); })
                                 : nullptr);
    for (const std::string& path : c.files) {
        std::size_t held = 0;
        bool folder = false;
        if (path == "-") {
            held = merge.add_stream(std::cin);
        } else {
            std::error_code ec;
            if (std::filesystem::is_directory(path, ec)) {
                held = add_folder(merge, path);
                folder = true;
            } else {
                std::ifstream in(path);
                if (!in) {
                    throw InputError("cannot read the results file " + path);
                }
                held = merge.add_stream(in);
            }
        }
        // A file without records is a wrong path or an unfinished batch: an empty summary
        // would pass for a result.
        if (held == 0 && folder) {
            throw InputError(path + " is a directory whose results files hold no result "
                                    "records yet; nothing to summarize");
        }
        if (held == 0) {
            throw InputError((path == "-" ? std::string("standard input") : path) +
                             " holds no result records (JSON Lines written by vek batch or "
                             "vek sweep); nothing to summarize");
        }
    }
    if (merge.skipped() > 0) {
        std::fprintf(stderr, "vek: %zu line(s) are not result records and were skipped\n",
                     merge.skipped());
    }
    // Duplicates are counted in each family's own line as well (its `duplicates`).
    if (merge.duplicates() > 0) {
        std::fprintf(stderr,
                     "vek: %zu duplicate record(s) (the same instance under the same settings) "
                     "merged, each counted once\n",
                     merge.duplicates());
    }
    if (!c.per_run) {
        print_results_summary(stdout, merge.finish(), format);
    }
    return 0;
}

} // namespace

void add_summarize_command(CLI::App& app) {
    auto c = std::make_shared<SummarizeCommand>();
    auto* cmd = app.add_subcommand(
        "summarize", "Print the summary of results files (JSON Lines from vek batch); several "
                     "files, shard outputs concatenated, or the --dir of a vek submit (every "
                     "results/shard-*.jsonl) are merged by instance, streaming");
    cmd->add_option("results", c->files, "Results files or folders; - reads standard input")
        ->required();
    cmd->add_option("--format", c->format,
                    "table (for people), csv or json (with --per-run: JSON Lines, one record "
                    "a line)")
        ->capture_default_str();
    cmd->add_flag("--per-run", c->per_run,
                  "One row per record instead of one per family; as CSV or JSON Lines every "
                  "field of the result record, for pandas or a spreadsheet");
    cmd->callback([c] { throw Exit{run_summarize(*c)}; });
}

} // namespace vek::host
