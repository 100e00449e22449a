// `vek submit`: a batch as a Slurm job array of N tasks, task i running shard i/N into
// its own results file; with --resume, a new array of only the tasks that died.
#include "host/cli/batch_options.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_options.hpp"
#include "host/cli/option_values.hpp"
#include "host/cluster/cluster_job.hpp"
#include "host/cluster/cluster_status.hpp"
#include "host/cluster/program_run.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vek::host {

namespace {

namespace fs = std::filesystem;

struct SubmitCommand {
    std::shared_ptr<BatchOptions> shared = std::make_shared<BatchOptions>();
    std::shared_ptr<InstanceSelection> instances = std::make_shared<InstanceSelection>();
    std::uint64_t tasks = 0;
    std::string dir;
    std::string resume;
    std::string cpus_per_task = "1";
    std::string time;
    std::string partition;
    std::vector<std::string> sbatch_args;
    bool dry_run = false;
};

std::string absolute(const std::string& path) {
    return fs::absolute(path).lexically_normal().string();
}

// The vek that is running now: every task runs the same build.
std::string this_vek() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw RunFailure("cannot find the path of this vek (/proc/self/exe: " + ec.message() + ")");
    }
    return self.string();
}

void check_readable(const std::string& path, const char* what) {
    if (access(path.c_str(), R_OK) != 0) {
        throw InputError("cannot read " + std::string(what) + " " + path + ": " +
                         std::strerror(errno) + " (the cluster's tasks must read it too)");
    }
}

void make_folder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path)) {
        throw InputError("cannot make the folder " + path + ": " +
                         (ec ? ec.message() : std::string("a file is in the way")));
    }
}

void write_script(const ClusterJob& job) {
    const std::string path = script_file(job.dir);
    const std::string text = job_script(job);
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    if (!out || chmod(path.c_str(), 0755) != 0) {
        throw RunFailure("cannot write " + path + ": " + std::strerror(errno));
    }
}

// Submits each array of `arrays`, recording each job id in job.json as soon as sbatch
// gives it, so that a later failure keeps what was submitted. Returns the ids.
std::vector<std::string> submit_arrays(ClusterJob& job, std::vector<ArraySubmission> arrays) {
    std::vector<std::string> ids;
    for (ArraySubmission& array : arrays) {
        const ProgramRun run = run_program(sbatch_command(job, array));
        if (!run.started) {
            throw RunFailure("sbatch is not installed here: run vek submit on a machine "
                             "of the Slurm cluster (--dry-run writes the files only)");
        }
        const std::optional<std::string> id = parsable_job_id(run.out);
        if (run.status != 0 || !id) {
            throw RunFailure(
                "sbatch refused the job: " +
                (run.err.empty() ? run.out : run.err.substr(0, run.err.find('\n'))) +
                (ids.empty() ? std::string()
                             : " (job(s) already submitted are in " + job_file(job.dir) + ")"));
        }
        array.job_id = *id;
        job.submissions.push_back(array);
        write_job(job);
        ids.push_back(*id);
    }
    return ids;
}

void print_next_steps(const ClusterJob& job, const std::vector<std::string>& ids,
                      std::size_t tasks) {
    std::string joined;
    for (const std::string& id : ids) {
        joined += (joined.empty() ? "" : " ") + id;
    }
    std::printf("submitted job %s: %zu task(s) of %s\n", joined.c_str(), tasks,
                script_file(job.dir).c_str());
    std::printf("watch it:  vek status %s\n", shell_quote(job.dir).c_str());
    std::printf("merge it:  vek summarize %s\n", shell_quote(job.dir).c_str());
}

int run_submit(const SubmitCommand& c) {
    if (c.tasks < 1) {
        throw InputError("--tasks must be 1 or more (the array tasks, each one shard)");
    }
    if (c.shared->jobs != 0) {
        throw InputError("--jobs is not for vek submit: each task runs as many solves at once "
                         "as it has CPUs (--cpus-per-task)");
    }
    const BatchInstances instances = selected_instances(*c.instances);
    const RunRequest request = make_run_request(*c.shared);

    ClusterJob job;
    job.dir = absolute(c.dir);
    job.vek = this_vek();
    job.tasks = c.tasks;
    job.cpus_per_task = c.cpus_per_task;
    job.time = c.time;
    job.partition = c.partition;
    job.sbatch_args = c.sbatch_args;
    ClusterBatch& b = job.batch;
    // Every task reads the seeds again: a range as A..B, a list as given, a seed file
    // by its absolute path.
    const std::optional<SeedSelection>& seeds =
        instances.generated ? instances.generated : instances.file_seeds;
    if (seeds && seeds->range) {
        b.seeds = std::to_string(seeds->range->first) + ".." + std::to_string(seeds->range->last);
    } else if (seeds && c.instances->seeds.front() == '@') {
        b.seeds = "@" + absolute(c.instances->seeds.substr(1));
        check_readable(b.seeds.substr(1), "the seed file");
    } else if (seeds) {
        b.seeds = c.instances->seeds;
    }
    b.seeds_for_files = instances.file_seeds.has_value();
    b.variables = c.instances->variables;
    b.density = c.instances->density;
    for (const std::string& f : c.instances->files) {
        b.files.push_back(absolute(f));
        check_readable(b.files.back(), "the instance file");
    }
    b.plugin = absolute(request.plugin_path);
    check_readable(b.plugin, "the plug-in");
    check_readable(job.vek, "vek");
    if (c.shared->have_hyperparameters) {
        b.hyperparameters = c.shared->hyperparameters;
    }
    b.fuel = c.shared->fuel;
    b.timeout = c.shared->timeout;
    b.logs = c.shared->logs.empty() ? "" : absolute(c.shared->logs);
    job.vek_version = vek_version();
    job.plugin_sha256 = identify_plugin(b.plugin).sha256;
    const std::string script = job_script(job); // refuses bad #SBATCH values first

    if (const std::optional<ClusterJob> old = read_job(job.dir)) {
        // A dry run of the same batch may be submitted; anything else is another batch.
        const bool same =
            old->submissions.empty() && old->batch == job.batch && old->tasks == job.tasks;
        if (!same) {
            throw InputError(
                job.dir + " already holds the job file of " +
                (old->submissions.empty() ? std::string("another batch")
                                          : "the batch of job " + old->submissions[0].job_id) +
                ": give a new --dir, or carry that batch on with vek submit --resume " +
                shell_quote(job.dir));
        }
    }
    make_folder(job.dir);
    make_folder(job.dir + "/results");
    make_folder(job.dir + "/logs");
    write_script(job);
    write_job(job);
    if (c.dry_run) {
        std::printf("wrote %s and %s (not submitted: --dry-run)\n", script_file(job.dir).c_str(),
                    job_file(job.dir).c_str());
        std::printf("submit it:  vek submit --resume %s\n", shell_quote(job.dir).c_str());
        return 0;
    }
    std::vector<std::uint64_t> all;
    for (std::uint64_t t = 1; t <= job.tasks; ++t) {
        all.push_back(t);
    }
    const std::vector<std::string> ids = submit_arrays(job, split_into_arrays(all));
    print_next_steps(job, ids, all.size());
    return 0;
}

int run_resume(const SubmitCommand& c) {
    const std::string dir = absolute(c.resume);
    std::optional<ClusterJob> found = read_job(dir);
    if (!found) {
        throw InputError(dir + " holds no job.json: give the --dir of an earlier vek submit");
    }
    ClusterJob& job = *found;
    job.dir = dir; // the folder may have moved; its files are where it is now
    check_readable(job.vek, "vek");
    check_readable(job.batch.plugin, "the plug-in");
    if (identify_plugin(job.batch.plugin).sha256 != job.plugin_sha256) {
        throw InputError("the plug-in " + job.batch.plugin +
                         " has changed since the batch was submitted (its SHA-256 differs "
                         "from job.json's); results of two builds would mix: submit a new "
                         "batch into another --dir");
    }
    const SchedulerStates states = scheduler_states(job);
    if (!states.answered) {
        throw RunFailure("cannot tell which tasks still run: " + states.problem +
                         "; nothing was resubmitted");
    }
    std::vector<std::uint64_t> again;
    std::size_t complete = 0, active = 0;
    for (std::uint64_t t = 1; t <= job.tasks; ++t) {
        bool submitted = false;
        for (const ArraySubmission& s : job.submissions) {
            submitted = submitted || std::find(s.tasks.begin(), s.tasks.end(), t) != s.tasks.end();
        }
        const auto state = states.by_task.find(t);
        const TaskPhase phase = task_phase(
            task_records(job, t),
            state == states.by_task.end() ? std::nullopt : std::optional(state->second), submitted);
        if (phase == TaskPhase::failed || phase == TaskPhase::unsubmitted) {
            again.push_back(t);
        }
        complete += phase == TaskPhase::complete ? 1 : 0;
        active += phase == TaskPhase::running || phase == TaskPhase::pending ? 1 : 0;
    }
    if (again.empty()) {
        std::printf("nothing to resubmit: %zu task(s) complete, %zu running or pending\n", complete,
                    active);
        return 0;
    }
    const std::vector<ArraySubmission> arrays = split_into_arrays(again);
    if (c.dry_run) {
        for (const ArraySubmission& a : arrays) {
            std::printf("would resubmit --array=%s (offset %llu)\n", array_ranges(a).c_str(),
                        static_cast<unsigned long long>(a.offset));
        }
        return 0;
    }
    write_script(job); // the folder's own paths, should it have moved
    const std::vector<std::string> ids = submit_arrays(job, arrays);
    print_next_steps(job, ids, again.size());
    return 0;
}

} // namespace

void add_submit_command(CLI::App& app) {
    auto c = std::make_shared<SubmitCommand>();
    auto* cmd = app.add_subcommand(
        "submit", "Run a batch on a Slurm cluster: write DIR/job.sbatch (an array of --tasks "
                  "tasks, task i running vek batch --shard i/N into DIR/results/shard-i.jsonl) "
                  "and DIR/job.json, and submit it with sbatch; --resume DIR resubmits the "
                  "tasks whose shard is incomplete and whose job has ended");
    cmd->add_option("--tasks", c->tasks, "Array tasks N, each one shard of the batch")
        ->check(non_negative_number());
    cmd->add_option("--dir", c->dir,
                    "Folder of the job (created): job.sbatch, job.json, results/, logs/");
    cmd->add_option("--resume", c->resume,
                    "Resubmit the incomplete, ended tasks of the job in this folder");
    cmd->add_option("--cpus-per-task", c->cpus_per_task,
                    "CPUs of each task; its vek batch runs that many solves at once")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    cmd->add_option("--time", c->time, "Time limit of each task (sbatch --time)");
    cmd->add_option("--partition", c->partition, "Partition (sbatch --partition)");
    cmd->add_option("--sbatch", c->sbatch_args,
                    "Another sbatch option for the script, e.g. --sbatch=--account=A (repeat "
                    "for more)")
        ->allow_extra_args(false);
    cmd->add_flag("--dry-run", c->dry_run,
                  "Write the files (or, with --resume, list the "
                  "tasks) without submitting");
    add_instance_options(*cmd, c->instances);
    add_batch_options(*cmd, c->shared);
    cmd->callback([c, cmd] {
        if (!c->resume.empty()) {
            for (const char* option : {"--tasks", "--dir", "--seeds", "--plugin", "--fuel",
                                       "--timeout", "--hyperparameters", "files"}) {
                if (cmd->count(option) > 0) {
                    throw InputError(std::string("--resume takes the batch from job.json; "
                                                 "leave out ") +
                                     option);
                }
            }
            throw Exit{run_resume(*c)};
        }
        if (c->dir.empty() || cmd->count("--tasks") == 0) {
            throw InputError("vek submit needs --tasks N and --dir DIR (or --resume DIR)");
        }
        throw Exit{run_submit(*c)};
    });
}

} // namespace vek::host
