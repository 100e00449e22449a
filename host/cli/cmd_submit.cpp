// `vek submit`: a batch as a Slurm job array of N tasks, task i running shard i/N into
// its own results file; with --resume, a new array of only the tasks that died.
#include "challenges/satisfiability/seeds.hpp"
#include "host/cli/batch_options.hpp"
#include "host/cli/commands.hpp"
#include "host/cli/instance_options.hpp"
#include "host/cli/option_values.hpp"
#include "host/cli/solver_options.hpp"
#include "host/cluster/cluster_job.hpp"
#include "host/cluster/job_lock.hpp"
#include "host/cluster/job_submission.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"
#include "host/errors/exit_status.hpp"
#include "host/readers/instance_io.hpp"
#include "host/readers/sha256.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

namespace vek::host {

namespace {

namespace fs = std::filesystem;

// Turns a batch into a Slurm job array, or carries on an earlier one. The callback refuses options
// that make no sense on a cluster, then calls run_resume if --resume is given and run_submit
// otherwise. run_submit resolves the options into a ClusterJob, has it written to the job folder
// and submits tasks 1 to N; run_resume reads that job back, checks the given options against it
// and submits the tasks that tasks_to_resubmit picks. Both work under a JobFolderLock, and a real
// submission ends in submit_arrays and print_next_steps.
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

// The tasks need not start in the directory of this command, so paths are made absolute before
// they go into the job. From /data, ../x/a.cnf becomes /x/a.cnf; symbolic links are kept as they
// are.
std::string absolute(const std::string& path) {
    return fs::absolute(path).lexically_normal().string();
}

// The vek that is running now: every task runs the same build.
std::string this_vek() {
    // With an error_code the call does not throw on a failed lookup, which then becomes a
    // RunFailure with its own message.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        throw RunFailure("cannot find the path of this vek (/proc/self/exe: " + ec.message() + ")");
    }
    return self.string();
}

// There can be several ids, because split_into_arrays may spread the tasks over more than one
// array; tasks is their total.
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

// --jobs and --pin are refused with or without --resume: each task's batch takes its
// parallelism from its CPUs.
void refuse_local_options(const SubmitCommand& c) {
    if (c.shared->jobs != 0) {
        throw InputError("--jobs is not for vek submit: each task runs as many solves at once "
                         "as it has CPUs (--cpus-per-task)");
    }
    if (c.shared->pin) {
        throw InputError("--pin is not for vek submit: the tasks' batches do not take it; "
                         "the cluster gives each task its CPUs (--cpus-per-task)");
    }
}

void make_job_folder(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // An existing folder is no error for create_directories, so a second submit into it gets past
    // this point. The is_directory test catches a path that exists as something else without ec
    // being set.
    if (ec || !fs::is_directory(dir)) {
        throw InputError("cannot make the folder " + dir + ": " +
                         (ec ? ec.message() : std::string("a file is in the way")));
    }
}

// The checks that need no job folder come before make_job_folder, so input they refuse leaves no
// folder behind.
int run_submit(const SubmitCommand& c) {
    if (c.tasks < 1) {
        throw InputError("--tasks must be 1 or more (the array tasks, each one shard)");
    }
    const BatchInstances instances = selected_instances(*c.instances);
    const std::optional<SolverIdentity> solver = chosen_solver(*c.shared);
    // Only plugin_path is read from the request below; fuel, timeout and memory limit go into the
    // job as the texts given, which job_value later compares with.
    const RunRequest request = make_run_request(*c.shared, solver);

    ClusterJob job;
    job.dir = absolute(c.dir);
    job.vek = this_vek();
    job.tasks = c.tasks;
    job.cpus_per_task = c.cpus_per_task;
    job.time = c.time;
    job.partition = c.partition;
    job.sbatch_args = c.sbatch_args;
    ClusterBatch& b = job.batch;
    // Every task reads the seeds again: a range as A..B, a list as given, and a seed file's
    // seeds as read now, fixed in job.json and written into the job folder for the tasks.
    const std::optional<SeedSelection>& seeds =
        instances.generated ? instances.generated : instances.file_seeds;
    // A range from 1 to 500 is stored as "1..500", whatever form it was given in.
    if (seeds && seeds->range) {
        b.seeds = std::to_string(seeds->range->first) + ".." + std::to_string(seeds->range->last);
    } else if (seeds && c.instances->seeds.front() == '@') {
        // Two paths are kept: seeds_from is the file the user named, which job_value reports for
        // --seeds, while seeds points to the copy in the job folder that the tasks read.
        b.seeds_from = absolute(c.instances->seeds.substr(1));
        b.seeds = "@" + seeds_file(job.dir);
        // Being set, even with no seeds in it, is what marks the batch as having a seed file;
        // job_value and run_resume both test for that.
        b.fixed_seeds.emplace();
        for (const satisfiability::Seed& seed : seeds->list) {
            b.fixed_seeds->push_back(satisfiability::seed_hex(seed));
        }
    } else if (seeds) {
        b.seeds = c.instances->seeds;
    }
    b.seeds_for_files = instances.file_seeds.has_value();
    b.variables = c.instances->variables;
    b.density = c.instances->density;
    for (const std::string& f : c.instances->files) {
        b.files.push_back(absolute(f));
        // The absolute path is checked, as that is the one the tasks will open.
        check_readable(b.files.back(), "the instance file");
    }
    // Either the solver fields or the plug-in path is filled, never both.
    if (solver) {
        b.solver = c.shared->solver;
        b.solver_shell = c.shared->solver_shell;
        b.solver_version_arg = c.shared->solver_version_arg;
    } else {
        b.plugin = absolute(request.plugin_path);
        check_readable(b.plugin, "the plug-in");
    }
    check_readable(job.vek, "vek");
    // Left unset when the option was not given, which job_value turns into an empty text.
    if (c.shared->have_hyperparameters) {
        b.hyperparameters = c.shared->hyperparameters;
    }
    b.fuel = c.shared->fuel;
    b.timeout = c.shared->timeout;
    b.memory_limit = c.shared->memory_limit;
    // An empty text stays empty, so that it still means no --logs.
    b.logs = c.shared->logs.empty() ? "" : absolute(c.shared->logs);
    job.vek_version = vek_version();
    job.vek_sha256 = file_sha256(job.vek);
    // The field holds the solver's hash when a solver is used; that one was already taken with its
    // identity.
    job.plugin_sha256 = solver ? solver->sha256 : identify_plugin(b.plugin).sha256;
    (void)job_script(job); // refuses bad #SBATCH values before the folder is made
    make_job_folder(job.dir);
    // Taken as soon as the folder exists and before files are written into it, and held until
    // return, so a resume started meanwhile waits until the submission is over.
    const JobFolderLock lock(job.dir);
    prepare_job_folder(job);
    // The job is complete on disk here, so --resume can submit it later without the batch options
    // being given again.
    if (c.dry_run) {
        std::printf("wrote %s and %s (not submitted: --dry-run)\n", script_file(job.dir).c_str(),
                    job_file(job.dir).c_str());
        std::printf("submit it:  vek submit --resume %s\n", shell_quote(job.dir).c_str());
        return 0;
    }
    std::vector<std::uint64_t> all;
    // Task numbers start at 1, as shard numbers do: --tasks 3 gives 1, 2, 3.
    for (std::uint64_t t = 1; t <= job.tasks; ++t) {
        all.push_back(t);
    }
    const std::vector<std::string> ids = submit_arrays(job, split_into_arrays(all));
    print_next_steps(job, ids, all.size());
    return 0;
}

// The value that job.json holds for a batch option, in the option's words.
std::string job_value(const ClusterJob& job, const std::string& option) {
    const ClusterBatch& b = job.batch;
    const auto joined = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& w : words) {
            text += (text.empty() ? "" : " ") + w;
        }
        return text;
    };
    if (option == "--tasks") {
        return std::to_string(job.tasks);
    }
    if (option == "--seeds") {
        // For a seed file this is the path the user named; b.seeds would name the copy in the job
        // folder, which nobody typed.
        return b.fixed_seeds ? "@" + b.seeds_from : b.seeds;
    }
    if (option == "--variables" || option == "--density") {
        return std::to_string(option == "--variables" ? b.variables : b.density);
    }
    if (option == "--hyperparameters") {
        return b.hyperparameters.value_or("");
    }
    // Lists are joined with single spaces, just as check_given_options joins the given words, so
    // the two texts can be compared directly.
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"--dir", job.dir},
        {"--plugin", b.plugin},
        {"--fuel", b.fuel},
        {"--timeout", b.timeout},
        {"--memory-limit", b.memory_limit},
        {"--logs", b.logs},
        {"--cpus-per-task", job.cpus_per_task},
        {"--time", job.time},
        {"--partition", job.partition},
        {"--sbatch", joined(job.sbatch_args)},
        {"files", joined(b.files)}};
    for (const auto& [name, text] : texts) {
        if (option == name) {
            return text;
        }
    }
    // An option without an entry above ends here and would look as if the job had no value for it,
    // so each name that check_given_options passes needs one.
    return "";
}

// A resume runs the batch that job.json holds: an option given with --resume must say
// what job.json says, or the resumed tasks would not run what the command line asks.
void check_given_options(const CLI::App& cmd, const ClusterJob& job) {
    // An option is compared only if it is named here, so a new batch setting has to be added both
    // here and in job_value. Each name must exist on the command, because CLI11 throws when asked
    // to count an unknown option.
    for (const char* option :
         {"--tasks", "--dir", "--seeds", "--variables", "--density", "--plugin", "--fuel",
          "--timeout", "--memory-limit", "--hyperparameters", "--logs", "--cpus-per-task", "--time",
          "--partition", "--sbatch", "files"}) {
        // Options left out are not compared, so a plain --resume DIR passes whatever the job
        // holds.
        if (cmd.count(option) == 0) {
            continue;
        }
        std::string given;
        // A repeated option yields one text: --sbatch=--account=A --sbatch=--qos=low becomes
        // "--account=A --qos=low".
        for (const std::string& word : cmd.get_option(option)->results()) {
            given += (given.empty() ? "" : " ") + word;
        }
        const std::string held = job_value(job, option);
        // Compared as text: --fuel 5 against a held "max" is refused with both values in the
        // message.
        if (given != held) {
            std::string message = "--resume carries on the batch as " + job_file(job.dir);
            message += " holds it, and its " + std::string(option) + " is ";
            message += held.empty() ? std::string("not given") : "'" + held + "'";
            message += ", not '" + given + "': leave out " + option;
            message += " (or give the job's value) to carry that batch on, or submit the new "
                       "settings as a new batch into another --dir";
            throw InputError(message);
        }
    }
}

// Needs the parsed command as well as its values, since only cmd can tell a given option from a
// default.
int run_resume(const SubmitCommand& c, const CLI::App& cmd) {
    const std::string dir = absolute(c.resume);
    if (!fs::is_directory(dir)) {
        throw InputError(dir + " is not a folder: give the --dir of an earlier vek submit");
    }
    // Held until the new arrays are in job.json, so that a second resume waits and then
    // sees them pending.
    const JobFolderLock lock(dir);
    std::optional<ClusterJob> found = read_job(dir);
    if (!found) {
        throw InputError(dir + " holds no job.json: give the --dir of an earlier vek submit");
    }
    ClusterJob& job = *found;
    job.dir = dir; // the folder may have moved; its files are where it is now
    if (job.batch.fixed_seeds) {
        // Rebuilt from the current folder, since the stored path would still name the old place
        // after a move.
        job.batch.seeds = "@" + seeds_file(dir);
    }
    // Both checks come before tasks_to_resubmit, which without --dry-run removes cut-short records
    // from the shard files; a refused resume leaves those untouched.
    check_given_options(cmd, job);
    check_resumable(job);
    const Resubmission again = tasks_to_resubmit(job, c.dry_run);
    if (again.cut_short > 0) {
        std::fprintf(stderr,
                     "vek: %s %zu record(s) cut short by a task's end from the shard files; "
                     "their instances run again\n",
                     c.dry_run ? "would drop" : "dropped", again.cut_short);
    }
    for (const std::string& held : again.held) {
        std::fprintf(stderr, "vek: not resubmitted: %s\n", held.c_str());
    }
    // Tasks held back do not stop the others from being resubmitted; they only change the exit
    // status, on each return below.
    const int status = again.held.empty() ? 0 : exit_bad_input;
    // Having nothing to submit is not an error in itself: with no task held back the status is 0.
    if (again.tasks.empty()) {
        std::printf("nothing to resubmit: %zu task(s) complete, %zu running or pending%s\n",
                    again.complete, again.active,
                    again.held.empty() ? "" : ", the others held back");
        return status;
    }
    const std::vector<ArraySubmission> arrays = split_into_arrays(again.tasks);
    if (c.dry_run) {
        for (const ArraySubmission& a : arrays) {
            std::printf("would resubmit --array=%s (offset %llu)\n", array_ranges(a).c_str(),
                        static_cast<unsigned long long>(a.offset));
        }
        return status;
    }
    write_script(job); // the folder's own paths, should it have moved
    const std::vector<std::string> ids = submit_arrays(job, arrays);
    print_next_steps(job, ids, again.tasks.size());
    return status;
}

} // namespace

void add_submit_command(CLI::App& app) {
    auto c = std::make_shared<SubmitCommand>();
    auto* cmd = app.add_subcommand(
        "submit", "Run a batch on a Slurm cluster: write DIR/job.sbatch (an array of --tasks "
                  "tasks, task i running vek batch --shard i/N into DIR/results/shard-i.jsonl) "
                  "and DIR/job.json, and submit it with sbatch; --resume DIR resubmits the "
                  "tasks whose shard is incomplete and whose job has ended");
    // The range lets 0 through, and run_submit refuses it with a message that says what the number
    // means.
    cmd->add_option("--tasks", c->tasks, "Array tasks N, each one shard of the batch")
        ->type_name("COUNT")
        ->transform(count_value("--tasks", 0, UINT64_MAX));
    cmd->add_option("--dir", c->dir,
                    "Folder of the job (created): job.sbatch, job.json, results/, logs/");
    cmd->add_option("--resume", c->resume,
                    "Resubmit the incomplete, ended tasks of the job in this folder");
    cmd->add_option("--cpus-per-task", c->cpus_per_task,
                    "CPUs of each task; its vek batch runs that many solves at once")
        ->capture_default_str()
        ->type_name("COUNT")
        ->transform(count_value("--cpus-per-task", 1, UINT32_MAX));
    cmd->add_option("--time", c->time, "Time limit of each task (sbatch --time)");
    cmd->add_option("--partition", c->partition, "Partition (sbatch --partition)");
    // Each --sbatch takes one value only; otherwise this list option would also swallow the words
    // after it, such as instance files.
    cmd->add_option("--sbatch", c->sbatch_args,
                    "Another sbatch option for the script, e.g. --sbatch=--account=A (repeat "
                    "for more)")
        ->allow_extra_args(false);
    cmd->add_flag("--dry-run", c->dry_run,
                  "Write the files (or, with --resume, list the "
                  "tasks) without submitting");
    add_instance_options(*cmd, c->instances);
    add_batch_options(*cmd, c->shared);
    // cmd is a plain pointer because the app owns the subcommand, which is alive while its
    // callback runs.
    cmd->callback([c, cmd] {
        refuse_local_options(*c);
        // Tested before --tasks and --dir are required, as a resume takes both from the job; if
        // given as well, they must match it.
        if (!c->resume.empty()) {
            throw Exit{run_resume(*c, *cmd)};
        }
        // --tasks is tested by whether it was given, not by its value, so --tasks 0 reaches the
        // check in run_submit.
        if (c->dir.empty() || cmd->count("--tasks") == 0) {
            throw InputError("vek submit needs --tasks N and --dir DIR (or --resume DIR)");
        }
        throw Exit{run_submit(*c)};
    });
}

} // namespace vek::host
