#include "host/batch/session.hpp"

#include "host/batch/child_errors.hpp"
#include "host/batch/plan.hpp"
#include "host/batch/results_file.hpp"
#include "host/batch/runner.hpp"
#include "host/core/output_file.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"

#include <boost/json/serialize.hpp>

#include <cstdio>
#include <unordered_map>

namespace vek::host {

SessionResult run_session(const std::vector<BatchTask>& tasks, const RunRequest& request,
                          unsigned jobs, const std::string& out_path, ProgressMode progress,
                          const std::string& logs_dir,
                          const std::optional<SolverIdentity>& solver) {
    if (!logs_dir.empty()) {
        prepare_log_directory(logs_dir);
    }
    // The budget every child starts with: the one asked for, or the plug-in's load value,
    // which a throw-away child reads (the parent never loads plug-in code, whose load-time
    // code could otherwise print into or crash the batch).
    // An external solver has no fuel at all.
    std::optional<std::int64_t> budget = solver ? std::nullopt : request.fuel;
    if (!budget && !solver) {
        const PluginProbe probe = probe_plugin(request.plugin_path);
        require_loaded(probe, "give the plug-in's path with --plugin");
        budget = probe.fuel_load_value;
    }

    RunProvenance provenance = run_provenance(
        request, budget, solver ? PluginIdentity{} : identify_plugin(request.plugin_path));
    provenance.solver = solver;
    const ResultRecord wanted = settings_record(provenance);

    // The records of this run's settings, by instance: a rerun skips exactly the instances
    // recorded under the same plug-in, budget, hyperparameters and limits, and runs the
    // others again beside the records of other settings, which the file keeps.
    std::optional<ResultsFile> file;
    std::unordered_map<std::string, ResultRecord> by_identity;
    if (!out_path.empty()) {
        // Lines appended to an instance file, the plug-in or the solver would destroy it.
        OutputRules rules{
            "the results file", false, false, {solver ? solver->path : request.plugin_path}};
        for (const BatchTask& task : tasks) {
            if (!task.generated() && task.file != "-") {
                rules.inputs.push_back(task.file);
            }
        }
        check_output_path(out_path, rules);
        file.emplace(out_path);
        for (const ResultRecord& r : file->existing()) {
            if (same_settings(r, wanted)) {
                by_identity.emplace(r.identity, r);
            }
        }
    }
    SessionResult session;
    const std::vector<BatchTask> todo = still_to_run(tasks, by_identity, session.already_recorded);

    BatchProgress display(progress, stderr, todo.size());
    BatchCallbacks callbacks;
    std::size_t wrote_errors = 0; // children that wrote to standard error
    std::size_t log_failures = 0;
    callbacks.on_result = [&](const BatchTask& task, const RunResult& result) {
        wrote_errors += result.error_output.empty() ? 0 : 1;
        if (logs_dir.empty()) {
            return;
        }
        if (const auto failure = write_child_log(logs_dir, task, result)) {
            if (log_failures++ == 0) {
                display.interrupt();
                std::fprintf(stderr, "vek: %s (the batch goes on; its records are kept)\n",
                             failure->c_str());
            }
        }
    };
    callbacks.on_record = [&](const BatchTask& task, const ResultRecord& made) {
        ResultRecord record = made;
        add_provenance(record, provenance);
        record.jobs = jobs;
        const boost::json::object json = record.to_json();
        // Read back before it is written: a line that the next run could not read would
        // run its instance again, and add another line, on every rerun.
        const std::optional<ResultRecord> written =
            ResultRecord::from_json(boost::json::serialize(json));
        if (!written || written->identity != record.identity) {
            throw RunFailure("the record of " + valid_utf8(record.identity) +
                             " does not read back as itself, so it was not written (a fault "
                             "of vek: please report it); the records so far are kept");
        }
        if (file) {
            file->append(json);
        }
        by_identity.emplace(task_identity(task), *written);
        display.finished_one(written->known_outcome() == Outcome::solved);
        ++session.run_now;
    };
    if (progress != ProgressMode::quiet) {
        callbacks.on_tick = [&] { display.tick(); };
    }
    // Every child writes that budget, so that what each records is the parent's own.
    RunRequest written = request;
    written.fuel = budget;
    run_batch(todo, written, jobs, callbacks);
    display.close();
    if (file) {
        file->sync();
    }
    if (log_failures > 1) {
        std::fprintf(stderr, "vek: %zu logs in all could not be written to %s\n", log_failures,
                     logs_dir.c_str());
    }
    if (wrote_errors > 0 && progress != ProgressMode::quiet) {
        if (logs_dir.empty()) {
            std::fprintf(stderr,
                         "vek: %zu solve(s) wrote to standard error; the first line is in the "
                         "record's error field (give --logs DIR to keep all of it)\n",
                         wrote_errors);
        } else {
            std::fprintf(stderr, "vek: %zu solve(s) wrote to standard error, kept in %s\n",
                         wrote_errors, logs_dir.c_str());
        }
    }

    session.records = in_plan_order(tasks, by_identity);
    return session;
}

} // namespace vek::host
