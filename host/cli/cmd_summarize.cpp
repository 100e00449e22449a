// `vek summarize`: the summary tables of one or more results files, one per family of
// instances (shard outputs are merged; an instance recorded twice counts once).
#include "host/batch/results_file.hpp"
#include "host/batch/results_summary.hpp"
#include "host/cli/commands.hpp"
#include "host/errors/errors.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace vek::host {

namespace {

struct SummarizeCommand {
    std::vector<std::string> files;
    std::string format = "table";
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
    ReadResults read;
    for (const std::string& path : c.files) {
        const std::size_t before = read.records.size() + read.duplicates;
        if (path == "-") {
            read_results(std::cin, read);
        } else {
            std::error_code ec;
            if (std::filesystem::is_directory(path, ec)) {
                throw InputError(path +
                                 " is a directory; give the results files in it (for "
                                 "example " +
                                 path + "/*.jsonl)");
            }
            std::ifstream in(path);
            if (!in) {
                throw InputError("cannot read the results file " + path);
            }
            read_results(in, read);
        }
        // A file without records is a wrong path or an unfinished batch: an empty summary
        // would pass for a result.
        if (read.records.size() + read.duplicates == before) {
            throw InputError((path == "-" ? std::string("standard input") : path) +
                             " holds no result records (JSON Lines written by vek batch or "
                             "vek sweep); nothing to summarize");
        }
    }
    if (read.skipped > 0) {
        std::fprintf(stderr, "vek: %zu line(s) are not result records and were skipped\n",
                     read.skipped);
    }
    if (read.duplicates > 0 && format == SummaryFormat::table) {
        std::fprintf(stderr, "vek: %zu duplicate record(s) of the same instance ignored\n",
                     read.duplicates);
    }
    print_results_summary(stdout, summarize_by_family(read.records), format);
    return 0;
}

} // namespace

void add_summarize_command(CLI::App& app) {
    auto c = std::make_shared<SummarizeCommand>();
    auto* cmd = app.add_subcommand(
        "summarize", "Print the summary of results files (JSON Lines from vek batch); several "
                     "files, or shard outputs concatenated, are merged by instance");
    cmd->add_option("results", c->files, "Results files; - reads standard input")->required();
    cmd->add_option("--format", c->format, "table (for people), csv or json")
        ->capture_default_str();
    cmd->callback([c] { throw Exit{run_summarize(*c)}; });
}

} // namespace vek::host
