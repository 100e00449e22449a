/*
 * Runs recorded solves again and tells whether they give the same results. replay reads the
 * results files, chooses records, settles and checks the plug-in of each, and only then starts the
 * batch, so an unusable record or plug-in stops it before a solve begins. tasks, requests and
 * result.replayed are filled together, and a position means the same record in all three; the
 * batch callback relies on this to store each verdict. print_replay then turns the finished result
 * into a report and an exit status.
 */
#include "host/replay/replay.hpp"

#include "host/batch/plan.hpp"
#include "host/batch/rerun_command.hpp"
#include "host/batch/results_file.hpp"
#include "host/batch/runner.hpp"
#include "host/core/plugin_location.hpp"
#include "host/core/shell_words.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/instance_io.hpp"
#include "host/replay/replay_sample.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace vek::host {

namespace {

namespace fs = std::filesystem;

// The results files of an input: the file itself, or every *.jsonl under a folder (a vek
// submit folder keeps its shards in DIR/results), in name order.
std::vector<std::string> results_files(const std::string& input) {
    std::error_code ec;
    // The error code is dropped here: a path that does not exist or cannot be examined counts as a
    // file, and read_inputs reports it when opening fails.
    if (!fs::is_directory(input, ec)) {
        return {input};
    }
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(input, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".jsonl") {
            files.push_back(it->path().string());
        }
    }
    if (ec) {
        throw InputError("cannot read the folder " + input + ": " + ec.message());
    }
    // Directory iteration has no fixed order; sorting keeps the positions of records, and so what
    // a sample seed draws, the same between runs.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        throw InputError(input + " holds no results file (*.jsonl); give results files of "
                                 "vek batch, vek sweep or vek submit");
    }
    return files;
}

ReadResults read_inputs(const std::vector<std::string>& inputs) {
    ReadResults read;
    for (const std::string& input : inputs) {
        for (const std::string& path : results_files(input)) {
            std::ifstream in(path);
            if (!in) {
                throw InputError("cannot read " + path + " (check the path)");
            }
            // Duplicates count too, so a file whose records all came in an earlier file is
            // accepted: 10 records before, then 10 duplicates, makes 20 against 10.
            const std::size_t before = read.records.size() + read.duplicates;
            read_results(in, read);
            if (read.records.size() + read.duplicates == before) {
                throw InputError(path + " holds no result records; give results files of vek "
                                        "batch, vek sweep or vek submit");
            }
        }
    }
    return read;
}

// The instance of a record for people, as precise as the record: its index and family,
// or its file and the seed it ran under.
std::string instance_text(const ResultRecord& r) {
    if (r.file) {
        std::string text = shell_word(*r.file);
        if (r.seed_given.value_or(false) && r.seed) {
            text += " under seed " + *r.seed;
        }
        return text;
    }
    // Missing values get placeholders because task_of calls this to describe the very records that
    // lack them.
    return "instance " + (r.index ? std::to_string(*r.index) : r.seed.value_or("?")) + " (" +
           std::to_string(r.variables.value_or(0)) + " variables, density " +
           std::to_string(r.density.value_or(0)) + ")";
}

// The task that runs a record's instance again. Throws InputError for one that cannot.
BatchTask task_of(const ResultRecord& r) {
    BatchTask task;
    if (r.file) {
        std::error_code ec;
        // The name "-" means standard input, whose bytes are gone; a named pipe fails the
        // regular-file test for the same reason. The message below tells these from a missing file
        // by fs::exists.
        if (*r.file == "-" || !fs::is_regular_file(*r.file, ec)) {
            throw InputError("the record of " + instance_text(r) + " cannot be run again: " +
                             (*r.file == "-" || fs::exists(*r.file, ec)
                                  ? std::string("its instance came from a stream, not a file")
                                  : std::string("the file is not there")) +
                             " (run vek replay from the folder the batch ran in, with the "
                             "instance files beside it)");
        }
        task.file = *r.file;
        // A seed the user did not give is left out of the task, even when the record holds one.
        if (r.seed_given.value_or(false)) {
            task.file_seed = parse_seed(*r.seed); // from_object requires it
        }
        return task;
    }
    // Tests presence, not value, so index 0 is accepted.
    if (!r.index || !r.variables || !r.density) {
        throw InputError("the record of " + instance_text(r) +
                         " names no index, variables and density, so it cannot be run again");
    }
    task.index = r.index;
    task.parameters.num_variables = *r.variables;
    task.parameters.clauses_per_1000_variables = *r.density;
    return task;
}

// The settings of a record's solve (the plug-in path as chosen by the caller).
RunRequest request_of(const ResultRecord& r, const std::string& plugin_path) {
    RunRequest request;
    request.plugin_path = plugin_path;
    request.fuel = r.fuel_budget;
    // This field and the two limits below are optionals inside optionals, and both layers are
    // tested before the value is used. If either is empty, the hyperparameters keep RunRequest's
    // default and the limits become 0.
    if (r.hyperparameters && *r.hyperparameters) {
        request.hyperparameters = **r.hyperparameters;
    }
    request.timeout_seconds = r.timeout_seconds && *r.timeout_seconds ? **r.timeout_seconds : 0.0;
    request.memory_limit =
        r.memory_limit_bytes && *r.memory_limit_bytes ? **r.memory_limit_bytes : 0;
    request.memory_limit_default = r.memory_limit_default.value_or(false);
    request.capture_error_output = true; // many children must not share one terminal
    return request;
}

// Rethrows an InputError with the advice that suits where the path came from: the option or a
// record.
std::string plugin_hash(const std::string& path, const std::string& advice) {
    try {
        return identify_plugin(path).sha256;
    } catch (const InputError& e) {
        throw InputError(std::string(e.what()) + " (" + advice + ")");
    }
}

} // namespace

ReplayResult replay(const ReplayRequest& request) {
    ReadResults read = read_inputs(request.inputs);
    ReplayResult result;
    result.records = read.records.size();
    result.skipped_lines = read.skipped;
    // Without a sample size, as many positions are asked for as there are records.
    const std::vector<std::size_t> chosen = sample_positions(
        read.records.size(), request.sample.value_or(read.records.size()), request.sample_seed);

    // The plug-in of each record: --plugin, or the path it names, which must be the
    // very file that made it.
    std::string chosen_plugin;
    if (!request.plugin.empty()) {
        chosen_plugin = locate_plugin(request.plugin);
        result.plugin_sha256 = plugin_hash(chosen_plugin, "check the --plugin path");
    }
    std::map<std::string, std::string> hash_of; // path -> SHA-256 of the file there now
    std::vector<BatchTask> tasks;
    std::vector<RunRequest> requests;
    for (const std::size_t position : chosen) {
        const ResultRecord& r = read.records[position];
        if (r.solver) {
            // Its reports are one model, checked already; and no plug-in stands in for it.
            throw InputError("the record of " + instance_text(r) +
                             " was made by the external "
                             "solver " +
                             *r.solver +
                             ", which vek replay does not run: its "
                             "model was verified when it was recorded; give the records of "
                             "plug-ins only (run the solver again with: " +
                             rerun_command(r) + ")");
        }
        std::string path = chosen_plugin;
        std::string hash = result.plugin_sha256;
        if (path.empty()) {
            if (!r.plugin) {
                throw InputError("the record of " + instance_text(r) +
                                 " names no plug-in (an older vek wrote it); give the plug-in "
                                 "that made it with --plugin");
            }
            path = *r.plugin;
            // try_emplace inserts an empty hash at the first sight of a path, so a plug-in shared
            // by 1000 records is hashed once. If hashing throws, replay ends, so the empty entry
            // is never used.
            auto [it, fresh] = hash_of.try_emplace(path);
            if (fresh) {
                it->second = plugin_hash(path, "give the plug-in that made the records with "
                                               "--plugin");
            }
            hash = it->second;
            // A record that holds no hash passes, as there is nothing to compare.
            if (r.plugin_sha256 && *r.plugin_sha256 != hash) {
                throw InputError(
                    "the plug-in " + shell_word(path) +
                    " is not the file that made the record of " + instance_text(r) +
                    " (its SHA-256 is " + hash + ", the record's " + *r.plugin_sha256 +
                    "); give the plug-in that made it with --plugin, or give --plugin " +
                    shell_word(path) + " to replay with this one and see every difference");
            }
        } else if (r.plugin_sha256 && *r.plugin_sha256 != hash) {
            // Under --plugin a different file is allowed but counted, because print_replay then
            // lists every difference.
            ++result.other_plugin;
        }
        // These three pushes must stay together, since an index into one vector is used in the
        // others. The verdict stays empty until on_record fills it.
        tasks.push_back(task_of(r));
        requests.push_back(request_of(r, path));
        result.replayed.push_back({r, {}});
    }
    std::set<std::string> probed;
    for (const RunRequest& q : requests) {
        // insert reports true only for a new path, so each distinct plug-in is probed once; one
        // that does not load stops replay here rather than in solve after solve.
        if (probed.insert(q.plugin_path).second) {
            require_loaded(probe_plugin(q.plugin_path), "give a plug-in that loads with --plugin");
        }
    }

    BatchProgress display(request.progress, stderr, tasks.size());
    BatchCallbacks callbacks;
    callbacks.on_record = [&](const BatchTask& task, const ResultRecord& now) {
        // Recovers the position by pointer subtraction, so run_batch must pass a reference to an
        // element of tasks, not a copy, and tasks must not be resized from here on. The third
        // element gives 2, the index of its record in result.replayed.
        ReplayedRecord& replayed = result.replayed[static_cast<std::size_t>(&task - tasks.data())];
        replayed.verdict = check_replayed(replayed.recorded, now);
        display.finished_one(now.known_outcome() == Outcome::solved);
    };
    if (request.progress != ProgressMode::quiet) {
        callbacks.on_tick = [&] { display.tick(); };
    }
    // Requests are looked up by position and returned by reference, so the vector must stay
    // unchanged during this call.
    run_batch(
        tasks, [&](std::size_t position) -> const RunRequest& { return requests[position]; },
        request.jobs, callbacks);
    display.close();
    return result;
}

// Returns 0 when every replayed record was reproduced, which holds for an empty result too, and 1
// otherwise.
int print_replay(std::FILE* out, const ReplayResult& result, const ReplayRequest& request) {
    const std::size_t n = result.replayed.size();
    // A sample that covers all the records prints no sample line.
    if (request.sample && n < result.records) {
        std::fprintf(out,
                     "a sample of %zu of the %zu records, drawn with seed %llu (--sample-seed "
                     "draws another; the same seed draws the same sample)\n",
                     n, result.records, static_cast<unsigned long long>(request.sample_seed));
    }
    if (result.other_plugin > 0) {
        std::fprintf(out,
                     "the plug-in given (SHA-256 %s) is not the one that made %zu of these "
                     "records: every difference is listed\n",
                     result.plugin_sha256.c_str(), result.other_plugin);
    }
    std::size_t reproduced = 0, outcome_only = 0;
    // Keyed by field name, so the closing lines come out in name order, one for each field.
    std::map<std::string, std::size_t> not_recorded;
    for (const ReplayedRecord& r : result.replayed) {
        reproduced += r.verdict.reproduced() ? 1 : 0;
        outcome_only += r.verdict.outcome_only ? 1 : 0;
        for (const std::string& field : r.verdict.not_recorded) {
            ++not_recorded[field];
        }
    }
    std::fprintf(out, "reproduced %zu of %zu\n", reproduced, n);
    // With another plug-in, listed equals n and nothing is cut off; otherwise the list stops at
    // listed_replay_differences.
    const std::size_t listed = result.other_plugin > 0 ? n : std::min(n, listed_replay_differences);
    std::size_t shown = 0;
    for (const ReplayedRecord& r : result.replayed) {
        if (r.verdict.reproduced()) {
            continue;
        }
        // Compares before counting: with listed = 3 and 5 differing records, the fourth finds
        // shown at 3, prints 5 - 3 = 2 more and ends the loop. The printed count is at least 1,
        // since only a record beyond the listed ones gets here.
        if (shown++ == listed) {
            std::fprintf(out, "... and %zu more records that differ\n", n - reproduced - listed);
            break;
        }
        for (const FieldDifference& d : r.verdict.differences) {
            std::fprintf(out, "differs: %s: %s recorded %s, now %s\n",
                         instance_text(r.recorded).c_str(), d.field.c_str(), d.recorded.c_str(),
                         d.now.c_str());
        }
        std::fprintf(out, "  rerun with: %s\n", rerun_command(r.recorded).c_str());
    }
    if (outcome_only > 0) {
        std::fprintf(out,
                     "%zu timed-out record(s) compared by outcome alone (fuel, signature and "
                     "reports depend on when the time ran out)\n",
                     outcome_only);
    }
    for (const auto& [field, count] : not_recorded) {
        std::fprintf(out, "%zu record(s) hold no %s (an older vek wrote them): not compared\n",
                     count, field.c_str());
    }
    if (result.skipped_lines > 0) {
        std::fprintf(out, "%zu line(s) of the inputs are not result records and were skipped\n",
                     result.skipped_lines);
    }
    return reproduced == n ? 0 : 1;
}

} // namespace vek::host
