#include "host/compare/compare_session.hpp"

#include "host/batch/json_lines_file.hpp"
#include "host/batch/plan.hpp"
#include "host/batch/runner.hpp"
#include "host/core/output_file.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"

#include <array>
#include <boost/json/serialize.hpp>

#include <filesystem>
#include <map>
#include <unordered_map>

namespace vek::host {

namespace fs = std::filesystem;

namespace {

// The budget every child of one side starts with: the one asked for, or the plug-in's
// load value as a throw-away child reads it.
std::optional<std::int64_t> starting_budget(const RunRequest& request) {
    if (request.fuel) {
        return request.fuel;
    }
    const PluginProbe probe = probe_plugin(request.plugin_path);
    require_loaded(probe, "give the plug-in's path");
    return probe.fuel_load_value;
}

// The comparison file: one comparison a line (see JsonLinesFile).
class CompareFile {
public:
    explicit CompareFile(const std::string& path)
        : file_(path,
                {"", "vek compare", "comparisons", "vek comparison file",
                 "give another --out directory"},
                [this](const std::string& line) {
                    std::optional<CompareRecord> r = CompareRecord::from_json(line);
                    if (r) {
                        existing_.push_back(std::move(*r));
                    }
                    return r.has_value();
                }) {}

    const std::vector<CompareRecord>& existing() const { return existing_; }
    std::string append(const boost::json::object& record) { return file_.append(record); }
    void sync() { file_.sync(); }

private:
    std::vector<CompareRecord> existing_;
    JsonLinesFile file_;
};

// One side's finished run, until the other side's ends too.
struct Half {
    std::optional<ResultRecord> record;
    Reports reports;
};

} // namespace

std::string compare_records_path(const std::string& out_dir) {
    return (fs::path(out_dir) / "compare.jsonl").string();
}

CompareSessionResult run_compare_session(const std::vector<BatchTask>& tasks, const RunRequest& a,
                                         const RunRequest& b, unsigned jobs,
                                         const std::string& out_dir, ProgressMode progress,
                                         const std::optional<SolverIdentity>& solver_a,
                                         const std::optional<SolverIdentity>& solver_b) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec || !fs::is_directory(out_dir)) {
        throw InputError("cannot use " + out_dir + " as the output directory" +
                         (ec ? ": " + ec.message() : std::string(": it is not a directory")));
    }
    // An external solver has no fuel and no plug-in file.
    const std::optional<std::int64_t> budget_a = solver_a ? std::nullopt : starting_budget(a);
    const std::optional<std::int64_t> budget_b = solver_b ? std::nullopt : starting_budget(b);
    const auto provenance_of = [](const RunRequest& request,
                                  const std::optional<std::int64_t>& budget,
                                  const std::optional<SolverIdentity>& solver) {
        if (solver) {
            RunProvenance p = run_provenance(request, std::nullopt, PluginIdentity{});
            p.solver = solver;
            return p;
        }
        return run_provenance(request, budget, identify_plugin(request.plugin_path));
    };
    const RunProvenance provenance_a = provenance_of(a, budget_a, solver_a);
    const RunProvenance provenance_b = provenance_of(b, budget_b, solver_b);
    const ResultRecord wanted_a = settings_record(provenance_a);
    const ResultRecord wanted_b = settings_record(provenance_b);

    const std::string path = compare_records_path(out_dir);
    OutputRules rules{"the comparisons file", false, false, {}};
    // Neither side's plug-in or solver program may be written over.
    for (const std::string* input : {&a.plugin_path, &b.plugin_path}) {
        if (!input->empty()) {
            rules.inputs.push_back(*input);
        }
    }
    for (const std::optional<SolverIdentity>* solver : {&solver_a, &solver_b}) {
        if (*solver) {
            rules.inputs.push_back((*solver)->path);
        }
    }
    for (const BatchTask& task : tasks) {
        if (!task.generated() && task.file != "-") {
            rules.inputs.push_back(task.file);
        }
    }
    check_output_path(path, rules);
    CompareFile file(path);
    std::unordered_map<std::string, CompareRecord> by_identity;
    // A rerun skips the instances compared under the same settings on both sides, and
    // compares the others again beside the lines of other settings, which stay.
    for (const CompareRecord& r : file.existing()) {
        if (same_settings(r.a, wanted_a) && same_settings(r.b, wanted_b)) {
            by_identity.emplace(r.identity(), r);
        }
    }

    CompareSessionResult session;
    std::vector<BatchTask> todo; // each instance twice: positions 2i and 2i + 1
    for (const BatchTask& task : still_to_run(tasks, by_identity, session.already_recorded)) {
        todo.push_back(task);
        todo.push_back(task);
    }
    // Which plug-in runs at a position: A first for even instances, B first for odd
    // ones, so that neither side always starts on the warmer machine.
    const auto is_a = [](std::size_t position) { return (position / 2 + position) % 2 == 0; };

    BatchProgress display(progress, stderr, todo.size() / 2);
    std::map<std::size_t, std::array<Half, 2>> pending; // by instance: A's half, B's half
    const auto position_of = [&](const BatchTask& task) {
        return static_cast<std::size_t>(&task - todo.data());
    };
    BatchCallbacks callbacks;
    callbacks.on_result = [&](const BatchTask& task, const RunResult& result) {
        const std::size_t position = position_of(task);
        pending[position / 2][is_a(position) ? 0 : 1].reports = result.reports;
    };
    callbacks.on_record = [&](const BatchTask& task, const ResultRecord& made) {
        const std::size_t position = position_of(task);
        auto& halves = pending[position / 2];
        Half& half = halves[is_a(position) ? 0 : 1];
        half.record = made;
        add_provenance(*half.record, is_a(position) ? provenance_a : provenance_b);
        if (!halves[0].record || !halves[1].record) {
            return;
        }
        const CompareRecord made_pair = make_compare_record(*halves[0].record, halves[0].reports,
                                                            *halves[1].record, halves[1].reports);
        // Read back from what was written, so that the summary sees what the file holds.
        if (std::optional<CompareRecord> written =
                CompareRecord::from_json(file.append(made_pair.to_json()))) {
            display.finished_one(written->a.known_outcome() == Outcome::solved);
            by_identity.emplace(written->identity(), std::move(*written));
        }
        pending.erase(position / 2);
        ++session.run_now;
    };
    if (progress != ProgressMode::quiet) {
        callbacks.on_tick = [&] { display.tick(); };
    }
    // Every child writes its side's budget, so that what each records is the parent's own.
    RunRequest written_a = a;
    RunRequest written_b = b;
    written_a.fuel = budget_a;
    written_b.fuel = budget_b;
    run_batch(
        todo,
        [&](std::size_t position) -> const RunRequest& {
            return is_a(position) ? written_a : written_b;
        },
        jobs, callbacks);
    display.close();
    file.sync();

    session.records = in_plan_order(tasks, by_identity);
    return session;
}

} // namespace vek::host
