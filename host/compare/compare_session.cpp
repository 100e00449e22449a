#include "host/compare/compare_session.hpp"

#include "host/batch/results_file.hpp"
#include "host/batch/runner.hpp"
#include "host/core/output_file.hpp"
#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"

#include <array>
#include <boost/json/serialize.hpp>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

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

void check_budget(const std::string& path, const char* side, const ResultRecord& recorded,
                  const std::optional<std::int64_t>& budget) {
    if (budget && recorded.fuel_budget && *recorded.fuel_budget != *budget) {
        throw InputError(path + " already holds comparisons where " + side +
                         " had a fuel budget of " + std::to_string(*recorded.fuel_budget) +
                         ", and this run asks for " + std::to_string(*budget) +
                         ": give the same fuel to carry on, or another --out directory");
    }
}

// The comparison file: appended with one system call per line, locked while a comparison
// writes it, its torn last line (cut short by a kill) dropped so that its instance runs
// again.
class CompareFile {
public:
    explicit CompareFile(const std::string& path) : path_(path) {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            throw InputError("cannot open " + path + ": " + std::strerror(errno));
        }
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd_);
            throw InputError(path + " is not a regular file; give another --out directory");
        }
        if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            close(fd_);
            throw InputError(path + " is in use by another vek compare; wait for it or give "
                                    "another --out directory");
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        const std::string data = whole.str();
        const std::size_t end = data.rfind('\n');
        const std::size_t complete = end == std::string::npos ? 0 : end + 1;
        if (complete < data.size() && ftruncate(fd_, static_cast<off_t>(complete)) != 0) {
            close(fd_);
            throw InputError("cannot drop the torn last line of " + path + ": " +
                             std::strerror(errno));
        }
        std::istringstream lines(data.substr(0, complete));
        std::size_t foreign = 0;
        for (std::string line; std::getline(lines, line);) {
            if (std::optional<CompareRecord> r = CompareRecord::from_json(line)) {
                existing_.push_back(std::move(*r));
            } else {
                ++foreign;
            }
        }
        if (existing_.empty() && foreign > 0) {
            close(fd_);
            throw InputError(path + " holds lines that are not comparisons, so nothing was "
                                    "added to it: give another --out directory");
        }
    }
    CompareFile(const CompareFile&) = delete;
    CompareFile& operator=(const CompareFile&) = delete;
    ~CompareFile() { close(fd_); }

    const std::vector<CompareRecord>& existing() const { return existing_; }

    // Writes the record as one line; returns the line. Throws RunFailure when it fails.
    std::string append(const boost::json::object& record) {
        const std::string line = boost::json::serialize(record) + "\n";
        if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            throw RunFailure("cannot write to " + path_ + ": " + std::strerror(errno) +
                             "; free space and rerun the same command to carry on");
        }
        return line.substr(0, line.size() - 1);
    }

    void sync() { sync_to_disk(fd_, path_); }

private:
    std::string path_;
    int fd_ = -1;
    std::vector<CompareRecord> existing_;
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
                                         const std::string& out_dir, ProgressMode progress) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    if (ec || !fs::is_directory(out_dir)) {
        throw InputError("cannot use " + out_dir + " as the output directory" +
                         (ec ? ": " + ec.message() : std::string(": it is not a directory")));
    }
    const std::optional<std::int64_t> budget_a = starting_budget(a);
    const std::optional<std::int64_t> budget_b = starting_budget(b);
    const PluginIdentity plugin_a = identify_plugin(a.plugin_path);
    const PluginIdentity plugin_b = identify_plugin(b.plugin_path);

    const std::string path = compare_records_path(out_dir);
    OutputRules rules{"the comparisons file", false, false, {a.plugin_path, b.plugin_path}};
    for (const BatchTask& task : tasks) {
        if (!task.generated() && task.file != "-") {
            rules.inputs.push_back(task.file);
        }
    }
    check_output_path(path, rules);
    CompareFile file(path);
    std::unordered_map<std::string, CompareRecord> by_identity;
    for (const CompareRecord& r : file.existing()) {
        by_identity.emplace(r.identity(), r);
    }

    CompareSessionResult session;
    std::vector<BatchTask> todo; // each instance twice: positions 2i and 2i + 1
    std::unordered_set<std::string> queued;
    for (const BatchTask& task : tasks) {
        const std::string identity = task_identity(task);
        const auto found = by_identity.find(identity);
        if (found != by_identity.end()) {
            check_budget(path, "A", found->second.a, budget_a);
            check_budget(path, "B", found->second.b, budget_b);
            ++session.already_recorded;
        } else if (queued.insert(identity).second) {
            todo.push_back(task);
            todo.push_back(task);
        }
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
        add_provenance(*half.record, is_a(position) ? plugin_a : plugin_b);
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
