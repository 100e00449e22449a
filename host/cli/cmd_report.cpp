// `vek report`: one self-contained HTML page of results files, a vek submit folder, a
// sweep's results or a vek compare folder, to open offline or send to others.
#include "host/cli/commands.hpp"
#include "host/core/output_file.hpp"
#include "host/errors/errors.hpp"
#include "host/report/machine_description.hpp"
#include "host/report/report_page.hpp"

#include <cstdio>
#include <ctime>
#include <memory>

namespace vek::host {

namespace {

struct ReportCommand {
    std::vector<std::string> inputs;
    std::string out;
    std::string command_line;
};

int run_report(const ReportCommand& c) {
    // Checked before anything is read: not one of the inputs, not a folder, never a
    // device renamed over.
    OutputFile out(c.out, {"the page", true, true, c.inputs});
    const ReportInputs inputs = read_report_inputs(c.inputs);
    if (inputs.results.skipped > 0 || inputs.compare_skipped > 0) {
        std::fprintf(stderr, "vek: %zu line(s) are not records and were skipped\n",
                     inputs.results.skipped + inputs.compare_skipped);
    }
    ReportContext context;
    context.report_command = c.command_line;
    context.machine = machine_description();
    context.written = std::time(nullptr);
    const std::string page = report_page(inputs, context);
    // A failed write never leaves half a page (OutputFile writes beside and renames).
    out.open() << page;
    out.commit();
    const std::size_t instances =
        inputs.is_comparison() ? inputs.comparisons.size() : inputs.results.records.size();
    std::fprintf(out.is_standard_output() ? stderr : stdout, "%s: %zu instances, %.2f MB\n",
                 out.is_standard_output() ? "standard output" : c.out.c_str(), instances,
                 static_cast<double>(page.size()) / 1e6);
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
                    "Results files, the --dir of a vek submit, or a vek compare --out folder")
        ->required();
    cmd->add_option("--out,-o", c->out,
                    "The HTML file to write (- for standard output; a device or named pipe is "
                    "written in place; never one of the inputs)")
        ->required();
    cmd->callback([c] {
        c->command_line = "vek report";
        for (const std::string& in : c->inputs) {
            c->command_line += " " + in;
        }
        c->command_line += " -o " + c->out;
        throw Exit{run_report(*c)};
    });
}

} // namespace vek::host
