// `vek report`: one self-contained HTML page of results files, a vek submit folder, a
// sweep's results or a vek compare folder, to open offline or send to others.
#include "host/cli/commands.hpp"
#include "host/core/machine.hpp"
#include "host/errors/errors.hpp"
#include "host/report/report_page.hpp"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vek::host {

namespace {

struct ReportCommand {
    std::vector<std::string> inputs;
    std::string out;
    std::string command_line;
};

int run_report(const ReportCommand& c) {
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
    // Written beside and renamed over, so that a failed write never leaves half a page.
    const std::string partial = c.out + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << page;
        out.close();
        if (!out) {
            std::remove(partial.c_str());
            throw RunFailure("cannot write " + c.out +
                             " (check the folder exists and has free space)");
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, c.out, ec);
    if (ec) {
        std::remove(partial.c_str());
        throw RunFailure("cannot write " + c.out + ": " + ec.message());
    }
    const std::size_t instances =
        inputs.is_comparison() ? inputs.comparisons.size() : inputs.results.records.size();
    std::printf("%s: %zu instances, %.2f MB\n", c.out.c_str(), instances,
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
    cmd->add_option("--out,-o", c->out, "The HTML file to write")->required();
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
