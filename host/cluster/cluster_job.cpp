/*
 * Keeps a Slurm array job in a folder and turns it into the things that run it. A ClusterJob goes
 * to job.json through job_to_json and write_whole_file, and read_job rebuilds it with checks. From
 * the same job, job_script writes the batch script, split_into_arrays cuts task numbers into
 * submissions, and sbatch_command and parsable_job_id handle one submission and its answer. Tasks
 * are numbered from 1 over the whole job, while Slurm sees an index within one submission: task =
 * index + offset. The script, array_ranges and sbatch_command must agree on that sum.
 */
#include "host/cluster/cluster_job.hpp"

#include "host/core/output_file.hpp"
#include "host/core/shell_words.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/instance_io.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vek::host {

namespace {

namespace json = boost::json;

json::array string_array(const std::vector<std::string>& texts) {
    json::array a;
    for (const std::string& t : texts) {
        a.emplace_back(t);
    }
    return a;
}

// Reading job.json: each accessor names the file and the field that is wrong.
struct JobReader {
    std::string path;
    // Being noreturn, it lets the accessors below go on after a failed test as if the value were
    // good, with no return of their own.
    [[noreturn]] void bad(const std::string& what) const {
        throw InputError(path + " is not a job file of vek submit (" + what +
                         "); give the --dir of a vek submit, or another folder");
    }
    // Returns a reference into the parsed document, so the json::value must outlive what is read
    // from it.
    const json::value& field(const json::object& o, const char* key) const {
        const json::value* v = o.if_contains(key);
        if (v == nullptr) {
            bad(std::string("no ") + key);
        }
        return *v;
    }
    std::string text(const json::object& o, const char* key) const {
        const json::value& v = field(o, key);
        if (!v.is_string()) {
            bad(std::string(key) + " is not a string");
        }
        return std::string(v.get_string());
    }
    std::uint64_t number(const json::object& o, const char* key) const {
        const json::value& v = field(o, key);
        if (v.is_uint64()) {
            return v.get_uint64();
        }
        // Boost.JSON parses an integer as int64 when it fits and as uint64 only above that, so 7
        // arrives here and 2^63 in the branch above. Negative numbers are refused, and so are
        // doubles such as 2.5 or 1e3.
        if (!v.is_int64() || v.get_int64() < 0) {
            bad(std::string(key) + " is not a count");
        }
        return static_cast<std::uint64_t>(v.get_int64());
    }
    std::vector<std::string> texts(const json::object& o, const char* key) const {
        const json::value& v = field(o, key);
        std::vector<std::string> out;
        if (!v.is_array()) {
            bad(std::string(key) + " is not a list");
        }
        for (const json::value& e : v.get_array()) {
            if (!e.is_string()) {
                bad(std::string(key) + " holds a non-string");
            }
            out.emplace_back(e.get_string());
        }
        return out;
    }
    const json::object& object(const json::object& o, const char* key) const {
        const json::value& v = field(o, key);
        if (!v.is_object()) {
            bad(std::string(key) + " is not an object");
        }
        return v.get_object();
    }
};

// An #SBATCH line is split at white space by sbatch itself, so a value there must hold
// none (and no control character, which would end the line).
void check_directive(const std::string& option, const std::string& value) {
    // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from counting as negative and so
    // as control characters where char is signed. An empty value is refused too.
    const bool bad = value.empty() || std::any_of(value.begin(), value.end(), [](char c) {
                         return static_cast<unsigned char>(c) <= ' ' || c == 0x7f;
                     });
    if (bad) {
        throw InputError(option + " '" + value +
                         "' must be one word without spaces or control characters (it "
                         "becomes an #SBATCH line of the job script)");
    }
}

} // namespace

std::string job_file(const std::string& dir) {
    return dir + "/job.json";
}

std::string script_file(const std::string& dir) {
    return dir + "/job.sbatch";
}

std::string seeds_file(const std::string& dir) {
    return dir + "/seeds.txt";
}

// The same name is spelled out in the --out argument of job_script; change both together, or the
// shards are looked for where no task writes them.
std::string shard_file(const std::string& dir, std::uint64_t task) {
    return dir + "/results/shard-" + std::to_string(task) + ".jsonl";
}

// Keys and their presence must match read_job. Optional settings are left out when unset, and the
// reader takes a missing key as unset, so a job survives the round trip.
json::object job_to_json(const ClusterJob& job) {
    json::object batch;
    batch["seeds"] = job.batch.seeds;
    // The two keys go together: read_job requires seeds_from once fixed_seeds is there.
    if (job.batch.fixed_seeds) {
        batch["fixed_seeds"] = string_array(*job.batch.fixed_seeds);
        batch["seeds_from"] = job.batch.seeds_from;
    }
    if (job.batch.seeds_for_files) {
        batch["seeds_for_files"] = true; // absent in the job files of earlier versions
    }
    batch["variables"] = job.batch.variables;
    batch["density"] = job.batch.density;
    batch["files"] = string_array(job.batch.files);
    batch["plugin"] = job.batch.plugin;
    if (!job.batch.solver.empty()) {
        batch["solver"] = job.batch.solver; // absent in job files without one
        batch["solver_shell"] = job.batch.solver_shell;
        batch["solver_version_arg"] = job.batch.solver_version_arg;
    }
    if (job.batch.hyperparameters) {
        batch["hyperparameters"] = *job.batch.hyperparameters;
    }
    batch["fuel"] = job.batch.fuel;
    batch["timeout"] = job.batch.timeout;
    if (!job.batch.memory_limit.empty()) {
        batch["memory_limit"] = job.batch.memory_limit;
    }
    batch["logs"] = job.batch.logs;
    json::array submissions;
    for (const ArraySubmission& s : job.submissions) {
        json::array tasks;
        for (std::uint64_t t : s.tasks) {
            tasks.emplace_back(t);
        }
        submissions.emplace_back(
            json::object{{"job_id", s.job_id}, {"offset", s.offset}, {"tasks", std::move(tasks)}});
    }
    return json::object{{"format", job.format},
                        {"vek_version", job.vek_version},
                        {"vek_sha256", job.vek_sha256},
                        {"plugin_sha256", job.plugin_sha256},
                        {"vek", job.vek},
                        {"dir", job.dir},
                        {"tasks", job.tasks},
                        {"cpus_per_task", job.cpus_per_task},
                        {"time", job.time},
                        {"partition", job.partition},
                        {"sbatch_args", string_array(job.sbatch_args)},
                        {"batch", std::move(batch)},
                        {"submissions", std::move(submissions)}};
}

// Returns nothing when the folder has no job file, and throws InputError for one that cannot be
// read or does not fit. Fields are checked one at a time, so the message names the first that is
// wrong.
std::optional<ClusterJob> read_job(const std::string& dir) {
    const std::string path = job_file(dir);
    std::ifstream in(path);
    if (!in) {
        // Tells a missing file, which is an ordinary answer, from one that exists but does not
        // open, which is an error.
        if (access(path.c_str(), F_OK) != 0) {
            return std::nullopt;
        }
        throw InputError("cannot read " + path + ": " + std::strerror(errno));
    }
    std::stringstream text;
    text << in.rdbuf();
    const JobReader r{path};
    boost::system::error_code ec;
    const json::value v = json::parse(text.str(), ec);
    if (ec || !v.is_object()) {
        r.bad("not one JSON object");
    }
    const json::object& o = v.get_object();
    ClusterJob job;
    // A file without the key counts as format 1.
    job.format = o.contains("format") ? r.number(o, "format") : 1;
    // Read before the format is judged, because the refusal below names the vek that wrote the
    // file.
    job.vek_version = r.text(o, "vek_version");
    if (job.format < 1 || job.format > job_format) {
        // A later vek's layout: its fields may mean what this vek cannot tell.
        throw InputError(path + " is a job file of format " + std::to_string(job.format) +
                         ", written by vek " + job.vek_version + "; this vek (" + vek_version() +
                         ") knows formats 1 to " + std::to_string(job_format) + ": use vek " +
                         job.vek_version + " for this folder");
    }
    // Format 1 files are accepted without this hash, which then keeps its default value.
    if (job.format >= 2) {
        job.vek_sha256 = r.text(o, "vek_sha256");
    }
    job.plugin_sha256 = r.text(o, "plugin_sha256");
    job.vek = r.text(o, "vek");
    job.dir = r.text(o, "dir");
    job.tasks = r.number(o, "tasks");
    // Must be at least 1, and known before the submissions are read: their task numbers are
    // checked against it, and it is the divisor in each shard's i/N.
    if (job.tasks < 1) {
        r.bad("tasks is 0");
    }
    job.cpus_per_task = r.text(o, "cpus_per_task");
    job.time = r.text(o, "time");
    job.partition = r.text(o, "partition");
    job.sbatch_args = r.texts(o, "sbatch_args");
    const json::object& b = r.object(o, "batch");
    job.batch.seeds = r.text(b, "seeds");
    if (b.contains("fixed_seeds")) {
        job.batch.fixed_seeds = r.texts(b, "fixed_seeds");
        job.batch.seeds_from = r.text(b, "seeds_from");
    }
    // An absent key leaves the default, and a value other than true reads as false instead of
    // stopping the read.
    if (const json::value* given = b.if_contains("seeds_for_files")) {
        job.batch.seeds_for_files = given->is_bool() && given->get_bool();
    }
    job.batch.variables = r.number(b, "variables");
    job.batch.density = static_cast<std::uint32_t>(r.number(b, "density"));
    job.batch.files = r.texts(b, "files");
    job.batch.plugin = r.text(b, "plugin");
    // The solver key decides for the group: with it, solver_version_arg must be present, though it
    // may be empty, while a missing solver_shell means no shell.
    if (b.contains("solver")) {
        job.batch.solver = r.text(b, "solver");
        const json::value* shell = b.if_contains("solver_shell");
        job.batch.solver_shell = shell != nullptr && shell->is_bool() && shell->get_bool();
        job.batch.solver_version_arg = r.text(b, "solver_version_arg");
    }
    if (b.contains("hyperparameters")) {
        job.batch.hyperparameters = r.text(b, "hyperparameters");
    }
    job.batch.fuel = r.text(b, "fuel");
    job.batch.timeout = r.text(b, "timeout");
    if (b.contains("memory_limit")) {
        job.batch.memory_limit = r.text(b, "memory_limit");
    }
    job.batch.logs = r.text(b, "logs");
    const json::value& subs = r.field(o, "submissions");
    if (!subs.is_array()) {
        r.bad("submissions is not a list");
    }
    for (const json::value& s : subs.get_array()) {
        if (!s.is_object()) {
            r.bad("a submission is not an object");
        }
        ArraySubmission sub;
        sub.job_id = r.text(s.get_object(), "job_id");
        sub.offset = r.number(s.get_object(), "offset");
        const json::value& tasks = r.field(s.get_object(), "tasks");
        if (!tasks.is_array()) {
            r.bad("a submission's tasks is not a list");
        }
        for (const json::value& t : tasks.get_array()) {
            // Both integer kinds are let through, as in JobReader::number. A zero held as uint64
            // passes this test and is caught by the range check below.
            if (!t.is_uint64() && !(t.is_int64() && t.get_int64() >= 1)) {
                r.bad("a submission's task is not a number");
            }
            sub.tasks.push_back(t.is_uint64() ? t.get_uint64()
                                              : static_cast<std::uint64_t>(t.get_int64()));
            // Keeps each task within 1 to job.tasks: in a job of 1000 tasks, 1001 is refused. The
            // subtraction t - 1 in split_into_arrays relies on tasks starting at 1.
            if (sub.tasks.back() < 1 || sub.tasks.back() > job.tasks) {
                r.bad("a submission names task " + std::to_string(sub.tasks.back()) + " of " +
                      std::to_string(job.tasks));
            }
        }
        job.submissions.push_back(std::move(sub));
    }
    return job;
}

// The target folder comes from job.dir itself, so a job must hold its folder before it is written.
void write_job(const ClusterJob& job) {
    write_whole_file(job_file(job.dir), json::serialize(job_to_json(job)) + "\n");
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old text or the new one, not a half-written file. Throws RunFailure when a step
// fails, leaving the old file in place.
void write_whole_file(const std::string& path, const std::string& text) {
    // Never renamed over a device or a folder.
    check_output_path(path, {"a file of the job folder", false, false, {}});
    // In the same folder, because rename works only within one file system.
    const std::string temporary = path + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The flush moves stdio's buffer to the kernel and fsync moves it to the disk, so they must
    // run in this order and before the rename; otherwise a crash could leave the new name on
    // incomplete data.
    ok = f != nullptr && std::fflush(f) == 0 && fsync(fileno(f)) == 0 && ok;
    // The file is closed even after an earlier failure, since ok is tested last, and a failed
    // close counts as a failed write.
    ok = (f == nullptr || std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Copied before the remove, which may set errno itself.
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw RunFailure("cannot write " + path + ": " + reason +
                         "; free space or fix the folder's permissions and run again");
    }
}

std::string shell_quote(const std::string& text) {
    return shell_quoted(text);
}

// Rebuilds the vek batch command line that each task runs, as separate unquoted words; job_script
// quotes them. A setting added to ClusterBatch reaches the tasks only if it is added here, and
// survives a resubmission only if job_to_json and read_job carry it too.
std::vector<std::string> batch_arguments(const ClusterBatch& b) {
    std::vector<std::string> args;
    if (!b.seeds.empty()) {
        args.insert(args.end(), {"--seeds", b.seeds});
    }
    if (!b.seeds_for_files) {
        // Either given marks --seeds as the generated instances' (see select_instances).
        args.insert(args.end(), {"--variables", std::to_string(b.variables), "--density",
                                 std::to_string(b.density)});
    }
    // Plug-in and solver exclude each other, and fuel goes with the plug-in alone.
    if (b.solver.empty()) {
        args.insert(args.end(), {"--plugin", b.plugin, "--fuel", b.fuel});
    } else {
        args.insert(args.end(), {"--solver", b.solver});
        if (b.solver_shell) {
            args.push_back("--shell");
        }
        if (!b.solver_version_arg.empty()) {
            args.insert(args.end(), {"--version-arg", b.solver_version_arg});
        }
    }
    args.insert(args.end(), {"--timeout", b.timeout});
    if (!b.memory_limit.empty()) {
        args.insert(args.end(), {"--memory-limit", b.memory_limit});
    }
    // Tested for presence, not for content, so an empty text is still passed on.
    if (b.hyperparameters) {
        args.insert(args.end(), {"--hyperparameters", *b.hyperparameters});
    }
    if (!b.logs.empty()) {
        args.insert(args.end(), {"--logs", b.logs});
    }
    if (!b.files.empty()) {
        // After --, a file named like an option is still a file.
        args.push_back("--");
        args.insert(args.end(), b.files.begin(), b.files.end());
    }
    return args;
}

// Returns the script's text and writes nothing. Throws InputError when a value cannot stand on an
// #SBATCH line.
std::string job_script(const ClusterJob& job) {
    check_directive("--cpus-per-task", job.cpus_per_task);
    std::string s = "#!/bin/bash\n"
                    "# Written by vek submit: a Slurm array of " +
                    std::to_string(job.tasks) +
                    " tasks; task i (the array index plus the first\n"
                    "# argument, 0 when absent) runs shard i/" +
                    std::to_string(job.tasks) +
                    " of one vek batch into results/shard-i.jsonl.\n"
                    "# Watch it with vek status DIR, resubmit what died with vek submit "
                    "--resume DIR,\n# and merge the shards with vek summarize DIR.\n";
    s += "#SBATCH --job-name=vek-batch\n";
    // Covers the first submission at most. With 1000 tasks per submission, a job of 2500 gets
    // 1-1000 here, and the --array of sbatch_command, which takes precedence over the script's
    // line, selects the indices of each submission.
    s += "#SBATCH --array=1-" + std::to_string(std::min(job.tasks, array_tasks_per_submission)) +
         "\n";
    s += "#SBATCH --cpus-per-task=" + job.cpus_per_task + "\n";
    if (!job.time.empty()) {
        check_directive("--time", job.time);
        s += "#SBATCH --time=" + job.time + "\n";
    }
    if (!job.partition.empty()) {
        check_directive("--partition", job.partition);
        s += "#SBATCH --partition=" + job.partition + "\n";
    }
    for (const std::string& arg : job.sbatch_args) {
        check_directive("--sbatch", arg);
        s += "#SBATCH " + arg + "\n";
    }
    // The first command of the script. sbatch stops looking for #SBATCH lines here, so directives
    // must be added above it.
    s += "set -eu\n";
    // Index 5 with the argument 1000 is task 1005. The :? form ends the script with the message
    // when it is run outside an array, and a missing argument counts as 0.
    s += "task=$(( ${SLURM_ARRAY_TASK_ID:?this script runs as a Slurm array task: submit it "
         "with sbatch} + ${1:-0} ))\n";
    // exec puts vek in the shell's place, so the task's exit status is vek's own. The paths are
    // quoted as literals, but $task stands in double quotes so that bash expands it; the quoted
    // folder and the "/shard-$task.jsonl" after it join into one word.
    s += "exec " + shell_quote(job.vek) + " batch --shard \"$task/" + std::to_string(job.tasks) +
         "\" --jobs \"${SLURM_CPUS_PER_TASK:-1}\" --out " + shell_quote(job.dir + "/results") +
         "\"/shard-$task.jsonl\" --quiet";
    for (const std::string& arg : batch_arguments(job.batch)) {
        s += " " + shell_quote(arg);
    }
    return s + "\n";
}

// Groups tasks by the block they fall in, so that indices stay within 1 to
// array_tasks_per_submission. The job ids are left empty, for the caller to fill once sbatch has
// answered.
std::vector<ArraySubmission> split_into_arrays(const std::vector<std::uint64_t>& tasks) {
    std::vector<ArraySubmission> out;
    for (std::uint64_t t : tasks) {
        // The integer division rounds down to the block's start. With blocks of 1000, task 1000
        // gives 999 / 1000 * 1000 = 0 and is index 1000, while task 1001 gives offset 1000 and is
        // index 1.
        const std::uint64_t offset =
            (t - 1) / array_tasks_per_submission * array_tasks_per_submission;
        // Only the last group is compared, so the tasks should come in ascending order; otherwise
        // one block is spread over several submissions.
        if (out.empty() || out.back().offset != offset) {
            out.push_back({"", offset, {}});
        }
        out.back().tasks.push_back(t);
    }
    return out;
}

// Writes the tasks as indices relative to the submission's offset: offset 1000 with tasks 1003,
// 1004, 1005 and 1009 gives "3-5,9". No tasks give an empty string.
std::string array_ranges(const ArraySubmission& s) {
    // Runs of consecutive indices become A-B, so a fresh array is "1-1000".
    std::string ranges;
    for (std::size_t i = 0; i < s.tasks.size();) {
        std::size_t j = i;
        // Moves j to the last task of the run that starts at i; a lone task leaves j equal to i
        // and is written without a dash.
        while (j + 1 < s.tasks.size() && s.tasks[j + 1] == s.tasks[j] + 1) {
            ++j;
        }
        ranges += (ranges.empty() ? "" : ",") + std::to_string(s.tasks[i] - s.offset);
        if (j > i) {
            ranges += "-" + std::to_string(s.tasks[j] - s.offset);
        }
        i = j + 1;
    }
    return ranges;
}

// One word per element and no shell quoting, so this is to be run as an argument list. The offset
// comes last because words after the script's name are the script's own arguments, where it is
// read as $1. Slurm itself replaces %A with the array's job id and %a with the index.
std::vector<std::string> sbatch_command(const ClusterJob& job, const ArraySubmission& s) {
    return {"sbatch",
            "--parsable",
            "--array=" + array_ranges(s),
            "--chdir=" + job.dir,
            "--output=" + job.dir + "/logs/slurm-%A_%a.out",
            script_file(job.dir),
            std::to_string(s.offset)};
}

// With --parsable, sbatch prints the id, followed by a semicolon and the cluster's name where
// there is one: "12345;east" gives "12345". An output that does not start with digits up to the
// first semicolon or line end gives nothing.
std::optional<std::string> parsable_job_id(const std::string& output) {
    std::string id = output.substr(0, output.find_first_of(";\n"));
    if (id.empty() ||
        !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return id;
}

std::vector<BatchTask> task_plan(const ClusterJob& job, std::uint64_t task) {
    // The rule of vek batch, which each task runs: sized unless the seeds are the files'.
    // Fixed seeds are the job's own, whatever the seeds file holds now.
    const ClusterBatch& b = job.batch;
    // With fixed seeds the seeds text is passed as empty, so a seeds file is not read again; the
    // stored list is put in below.
    BatchInstances instances = select_instances(b.fixed_seeds ? "" : b.seeds, !b.seeds_for_files,
                                                {b.variables, b.density}, b.files, 0);
    if (b.fixed_seeds) {
        SeedSelection fixed;
        for (const std::string& text : *b.fixed_seeds) {
            fixed.list.push_back(parse_seed(text));
        }
        (b.seeds_for_files ? instances.file_seeds : instances.generated) = std::move(fixed);
    }
    // The same task and total that the script passes as --shard, so the plan covers the instances
    // that task runs.
    return plan_batch(instances, Shard{task, job.tasks});
}

} // namespace vek::host
