// `vek summarize`: the summary table of one or more results files (shard outputs are
// merged; an instance recorded twice counts once).
#include "host/commands.hpp"
#include "host/instance_io.hpp"
#include "host/results_file.hpp"
#include "host/results_summary.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

namespace vek::host {

namespace {

// CLI11 writes the parsed options straight into these fields, so the initial value of format
// doubles as the default shown in the help text.
struct SummarizeCommand {
    std::vector<std::string> files;
    std::string format = "table";
};

// The format is settled before any input is opened, so a mistyped --format fails without consuming
// standard input. All files are read into one ReadResults, which is what lets records from
// different shards be merged and counted together.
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
        if (path == "-") {
            read_results(std::cin, read);
            continue;
        }
        std::ifstream in(path);
        if (!in) {
            throw InputError("cannot read the results file " + path);
        }
        read_results(in, read);
    }
    // Notes go to standard error, so that csv or json on standard output stays parsable. Skipped
    // lines are reported in every format, duplicates only beside the table.
    if (read.skipped > 0) {
        std::fprintf(stderr, "vek: %zu line(s) are not result records and were skipped\n",
                     read.skipped);
    }
    if (read.duplicates > 0 && format == SummaryFormat::table) {
        std::fprintf(stderr, "vek: %zu duplicate record(s) of the same instance ignored\n",
                     read.duplicates);
    }
    print_results_summary(stdout, summarize_results(read.records), format);
    return 0;
}

} // namespace

// The callback holds a copy of the shared_ptr, which keeps the fields bound by add_option alive
// after this function returns. The status leaves as a thrown Exit, even when it is 0.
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
