// `vek report`: one self-contained HTML page of results files, a vek submit folder, a
// sweep's results or a vek compare folder, to open offline or send to others.
#include "host/cli/commands.hpp"
#include "host/core/machine.hpp"
#include "host/core/output_file.hpp"
#include "host/errors/errors.hpp"
#include "host/report/flame_graph.hpp"
#include "host/report/report_page.hpp"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

namespace vek::host {

namespace {

struct ReportCommand {
    std::vector<std::string> inputs;
    std::vector<std::string> profiles; // folded-stacks files
    std::string out;
    std::string command_line;
};

// Takes the folded-stacks files; returns their flame graphs. Throws InputError for a file
// that cannot be read or holds no stacks.
std::vector<ProfileFigure> profile_figures(const std::vector<std::string>& paths) {
    std::vector<ProfileFigure> figures;
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in.good() && !in.eof()) {
            throw InputError("cannot read " + path + " (write it with vek profile --folded)");
        }
        figures.push_back({path, flame_graph_svg(text.str(), path)});
    }
    return figures;
}

int run_report(const ReportCommand& c) {
    if (c.inputs.empty() && c.profiles.empty()) {
        throw InputError("give results files, a folder or --profile FILE to report on");
    }
    // Checked before anything is read: not one of the inputs (results or profiles), not a
    // folder, never a device renamed over.
    std::vector<std::string> read_paths = c.inputs;
    read_paths.insert(read_paths.end(), c.profiles.begin(), c.profiles.end());
    OutputFile out(c.out, {"the page", true, true, read_paths});
    ReportContext context;
    context.report_command = c.command_line;
    context.machine = machine_description();
    context.written = std::time(nullptr);
    const std::vector<ProfileFigure> profiles = profile_figures(c.profiles);
    ReportInputs inputs;
    if (!c.inputs.empty()) {
        inputs = read_report_inputs(c.inputs);
        if (inputs.results.skipped > 0 || inputs.compare_skipped > 0) {
            std::fprintf(stderr, "vek: %zu line(s) are not records and were skipped\n",
                         inputs.results.skipped + inputs.compare_skipped);
        }
    }
    // A failed write never leaves half a page (OutputFile writes beside and renames).
    std::size_t bytes = 0;
    if (c.inputs.empty()) {
        const std::string page = profile_page(context, profiles);
        out.open() << page;
        bytes = page.size();
    } else {
        bytes = write_report_page(out.open(), inputs, context, profiles);
    }
    out.commit();
    const std::size_t instances =
        inputs.is_comparison() ? inputs.comparisons.size() : inputs.results.records.size();
    std::fprintf(out.is_standard_output() ? stderr : stdout,
                 "%s: %zu instances, %zu profiles, %.2f MB\n",
                 out.is_standard_output() ? "standard output" : c.out.c_str(), instances,
                 profiles.size(), static_cast<double>(bytes) / 1e6);
    return 0;
}

} // namespace

void add_report_command(CLI::App& app) {
    auto c = std::make_shared<ReportCommand>();
    auto* cmd = app.add_subcommand(
        "report", "Write one self-contained HTML page (opens offline) of results files, a vek "
                  "submit folder, a sweep's .jsonl or a vek compare folder: provenance, the "
                  "summary tables, plots and a sortable table of every instance");
    cmd->add_option("inputs", c->inputs,
                    "Results files, the --dir of a vek submit, or a vek compare --out folder");
    cmd->add_option("--profile", c->profiles,
                    "Folded stacks of vek profile --folded, drawn as a flame graph (repeat for "
                    "several; alone, the page shows only them)");
    cmd->add_option("--out,-o", c->out,
                    "The HTML file to write (- for standard output; a device or named pipe is "
                    "written in place; never one of the inputs)")
        ->required();
    cmd->callback([c] {
        c->command_line = "vek report";
        for (const std::string& in : c->inputs) {
            c->command_line += " " + in;
        }
        for (const std::string& profile : c->profiles) {
            c->command_line += " --profile " + profile;
        }
        c->command_line += " -o " + c->out;
        throw Exit{run_report(*c)};
    });
}

} // namespace vek::host
