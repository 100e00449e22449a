/*
 * Builds the plan of a comparison, turns it to and from JSON, and holds an output folder to it.
 * The constructor of the hold opens and locks plan.json, reads the plan stored there, and then
 * either compares it with this run's plan or, when compare.jsonl has no content, writes this run's
 * plan in its place. The lock must come before the read and the write, since both depend on no
 * other run changing the folder meanwhile. The descriptor kept in the object carries the lock
 * until destruction.
 */
#include "host/compare/compare_plan.hpp"

#include "host/core/tool_identity.hpp"
#include "host/errors/errors.hpp"
#include "host/options/memory_size.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

namespace vek::host {

namespace {

namespace json = boost::json;

// The SHA-256 of the instance identities, each followed by a newline, in plan order.
std::string identities_sha256(const std::vector<BatchTask>& tasks) {
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw InputError("cannot start a SHA-256 digest (OpenSSL's libcrypto refused)");
    }
    for (const BatchTask& task : tasks) {
        // The newline marks where an identity ends: without it, "ab" then "c" would hash the same
        // as "a" then "bc". Order counts too, so the same instances listed in another order give
        // another hash.
        const std::string line = task_identity(task) + "\n";
        EVP_DigestUpdate(context.get(), line.data(), line.size());
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half of the byte first, then the low half: 0xa7 becomes "a7".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// The key "solver" is what tells the two kinds of side apart when plan_from_json reads the plan
// back, so the names here and there must change together. Absent settings are left out, not
// written as null or 0, so that an absent fuel budget stays distinct from a budget of 0.
json::object side_to_json(const CompareSidePlan& side) {
    json::object o;
    if (side.solver_command) {
        o = {{"solver", *side.solver_command},
             {"solver_path", side.plugin},
             {"solver_sha256", side.plugin_sha256}};
    } else {
        o = {{"plugin", side.plugin}, {"plugin_sha256", side.plugin_sha256}};
    }
    if (side.fuel) {
        o["fuel"] = *side.fuel;
    }
    if (side.hyperparameters) {
        o["hyperparameters"] = *side.hyperparameters;
    }
    return o;
}

// The version is written for the reader of the file only: plan_from_json does not load it and
// plan_differences does not compare it, so a rerun under another vek version is not refused for
// that alone.
json::object plan_to_json(const ComparePlan& plan) {
    json::object o{{"vek_version", vek_version()},
                   {"a", side_to_json(plan.sides[0])},
                   {"b", side_to_json(plan.sides[1])},
                   {"timeout_seconds", plan.timeout_seconds},
                   {"instances", plan.instances},
                   {"instance_count", plan.instance_count},
                   {"instances_sha256", plan.instances_sha256}};
    if (plan.memory_limit) {
        o["memory_limit"] = *plan.memory_limit;
    }
    return o;
}

// Takes plan.json's text; returns its plan, or nothing when it is not one.
std::optional<ComparePlan> plan_from_json(const std::string& text) {
    boost::system::error_code ec;
    // Parsing with an error code instead of an exception: an empty text, as in a plan.json that
    // was just created, ends up as "no plan" here.
    const json::value v = json::parse(text, ec);
    if (ec || !v.is_object()) {
        return std::nullopt;
    }
    try {
        const json::object& o = v.get_object();
        ComparePlan plan;
        for (int i = 0; i < 2; ++i) {
            // `at`, the `as_` accessors and to_number throw on a missing key, a wrong type or a
            // number that does not fit. The catch below turns each of these into "no plan", so a
            // half-filled plan is never returned.
            const json::object& s = o.at(i == 0 ? "a" : "b").as_object();
            CompareSidePlan& side = plan.sides[static_cast<std::size_t>(i)];
            if (const json::value* solver = s.if_contains("solver")) {
                side.solver_command = std::string(solver->as_string());
                side.plugin = std::string(s.at("solver_path").as_string());
                side.plugin_sha256 = std::string(s.at("solver_sha256").as_string());
            } else {
                side.plugin = std::string(s.at("plugin").as_string());
                side.plugin_sha256 = std::string(s.at("plugin_sha256").as_string());
            }
            if (const json::value* fuel = s.if_contains("fuel")) {
                side.fuel = fuel->to_number<std::int64_t>();
            }
            if (const json::value* h = s.if_contains("hyperparameters")) {
                side.hyperparameters = std::string(h->as_string());
            }
        }
        plan.timeout_seconds = o.at("timeout_seconds").to_number<double>();
        if (const json::value* limit = o.if_contains("memory_limit")) {
            plan.memory_limit = limit->to_number<std::uint64_t>();
        }
        plan.instances = std::string(o.at("instances").as_string());
        plan.instance_count = o.at("instance_count").to_number<std::uint64_t>();
        plan.instances_sha256 = std::string(o.at("instances_sha256").as_string());
        return plan;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string solver_or_plugin(const CompareSidePlan& side) {
    return side.solver_command ? "the external solver '" + *side.solver_command + "'"
                               : "the plug-in " + side.plugin;
}

std::string fuel_text(const std::optional<std::int64_t>& fuel) {
    return fuel ? std::to_string(*fuel) : std::string("the plug-in's own");
}

std::string quoted_or_none(const std::optional<std::string>& text) {
    return text ? "'" + *text + "'" : std::string("none");
}

// Three cases that must stay apart: absent means the default sharing, 0 means no limit, and
// another value is a size in bytes.
std::string memory_text(const std::optional<std::uint64_t>& limit) {
    return !limit        ? std::string("the default (the machine's memory shared among the solves)")
           : *limit == 0 ? std::string("none")
                         : memory_size_text(*limit);
}

// A timeout of 0 reads as "none", and 90 as "90 s".
std::string seconds_text(double seconds) {
    std::ostringstream s;
    s << seconds;
    return seconds == 0 ? std::string("none") : s.str() + " s";
}

// Reads through the descriptor that holds the lock rather than opening the path again. It starts
// at the current offset and leaves it at the end of the file, which the rewrite in ComparePlanHold
// has to undo. A read interrupted by a signal is tried again.
std::string read_all(int fd, const std::string& path) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) {
            return data;
        }
        if (n < 0 && errno != EINTR) {
            throw InputError("cannot read " + path + ": " + std::strerror(errno));
        }
        if (n > 0) {
            data.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

} // namespace

// Each side is either an external solver, when its identity is given, or the plug-in of its
// request. The timeout is taken from `a` alone and stands for both sides.
ComparePlan make_compare_plan(const std::vector<BatchTask>& tasks, const std::string& instances,
                              const RunRequest& a, const RunRequest& b,
                              const std::optional<std::uint64_t>& memory_limit,
                              const std::optional<SolverIdentity>& solver_a,
                              const std::optional<SolverIdentity>& solver_b) {
    ComparePlan plan;
    const RunRequest* requests[2] = {&a, &b};
    const std::optional<SolverIdentity>* solvers[2] = {&solver_a, &solver_b};
    for (std::size_t i = 0; i < 2; ++i) {
        // An external solver wins over the request's plug-in, which is then not even opened. Its
        // fuel and hyperparameters are recorded as absent, so values left in the request cannot
        // show up later as a difference.
        if (const std::optional<SolverIdentity>& solver = *solvers[i]) {
            // The program's bytes and the command name what ran, as a plug-in's hash does.
            const std::string command =
                solver->name + "=" + solver->command + (solver->shell ? " (--shell)" : "");
            plan.sides[i] = {solver->path, solver->sha256, command, std::nullopt, std::nullopt};
            continue;
        }
        const PluginIdentity plugin = identify_plugin(requests[i]->plugin_path);
        plan.sides[i] = {plugin.path, plugin.sha256, std::nullopt, requests[i]->fuel,
                         requests[i]->hyperparameters};
    }
    plan.timeout_seconds = a.timeout_seconds;
    plan.memory_limit = memory_limit;
    plan.instances = instances;
    plan.instance_count = tasks.size();
    plan.instances_sha256 = identities_sha256(tasks);
    return plan;
}

// Optional settings compare by presence as well as value, so giving explicitly the budget a
// plug-in would use anyway still counts as a difference. The phrases join into one message, so
// each must read well after "; ".
std::vector<std::string> plan_differences(const ComparePlan& folder, const ComparePlan& run) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string side = i == 0 ? "A" : "B";
        const CompareSidePlan& was = folder.sides[i];
        const CompareSidePlan& now = run.sides[i];
        // The chain gives at most one phrase on what a side runs. A plug-in against a solver lands
        // here too, since an absent command differs from a present one. Paths are not compared:
        // the same file moved elsewhere is still the same build.
        if (was.solver_command != now.solver_command) {
            out.push_back(side + " was " + solver_or_plugin(was) + ", and this run gives " +
                          solver_or_plugin(now));
        } else if (now.solver_command && was.plugin_sha256 != now.plugin_sha256) {
            // Both commands are equal here, so only the bytes of the program changed.
            out.push_back(side + "'s solver program " + now.plugin + " has SHA-256 " +
                          now.plugin_sha256 + ", and the folder's comparisons ran " + was.plugin +
                          " with SHA-256 " + was.plugin_sha256 + " (another build)");
        } else if (was.plugin_sha256 != now.plugin_sha256) {
            out.push_back(side + "'s plug-in " + now.plugin + " has SHA-256 " + now.plugin_sha256 +
                          ", and the folder's comparisons ran " + was.plugin + " with SHA-256 " +
                          was.plugin_sha256 + " (another build)");
        }
        if (was.fuel != now.fuel) {
            out.push_back(side + "'s comparisons ran with a fuel budget of " + fuel_text(was.fuel) +
                          ", and this run asks for " + fuel_text(now.fuel));
        }
        if (was.hyperparameters != now.hyperparameters) {
            out.push_back(side + "'s hyperparameters were " + quoted_or_none(was.hyperparameters) +
                          ", and this run gives " + quoted_or_none(now.hyperparameters));
        }
    }
    if (folder.timeout_seconds != run.timeout_seconds) {
        out.push_back("the timeout was " + seconds_text(folder.timeout_seconds) +
                      ", and this run asks for " + seconds_text(run.timeout_seconds));
    }
    if (folder.memory_limit != run.memory_limit) {
        out.push_back("the memory limit was " + memory_text(folder.memory_limit) +
                      ", and this run asks for " + memory_text(run.memory_limit));
    }
    // The hash decides, not the words or the count: another pattern that yields the same
    // identities in the same order is the same plan. The words only choose the phrase, since
    // repeating two equal ones would not tell the user what changed.
    if (folder.instances_sha256 != run.instances_sha256) {
        out.push_back(folder.instances == run.instances
                          ? "the instances '" + run.instances + "' are not the " +
                                std::to_string(folder.instance_count) +
                                " the folder compared (a seed file or an instance path changed)"
                          : "the instances were '" + folder.instances + "' (" +
                                std::to_string(folder.instance_count) + "), and this run gives '" +
                                run.instances + "' (" + std::to_string(run.instance_count) + ")");
    }
    return out;
}

ComparePlanHold::ComparePlanHold(const std::string& out_dir, const ComparePlan& plan) {
    const std::string path = (std::filesystem::path(out_dir) / "plan.json").string();
    const std::string lines = (std::filesystem::path(out_dir) / "compare.jsonl").string();
    // Opened without O_TRUNC, because the old plan must survive until the lock is held and the
    // plan has been compared. O_CLOEXEC keeps the descriptor out of programs started later: a
    // flock lock belongs to the open file, so an inherited copy would keep the folder locked after
    // this object is gone. O_NOFOLLOW makes the open fail when plan.json is a symbolic link.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
        throw InputError("cannot open " + path + ": " + std::strerror(errno) +
                         "; give another --out directory");
    }
    // Closes the descriptor itself, because the destructor does not run for an object whose
    // constructor throws. It always throws, and the code after each call relies on that.
    const auto refuse = [&](const std::string& message) {
        close(fd_);
        fd_ = -1;
        throw InputError(message);
    };
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        refuse(path + " is not a regular file; give another --out directory");
    }
    // The lock lasts as long as fd_ stays open, which is the life of the object. It does not wait
    // for another holder.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        refuse(out_dir + " is in use by another vek compare; wait for it or give another --out "
                         "directory");
    }
    std::string text;
    // read_all throws on its own; catching that here sends the failure through `refuse`, so the
    // descriptor is closed.
    try {
        text = read_all(fd_, path);
    } catch (const InputError& e) {
        refuse(e.what());
    }
    struct stat held {};
    // A compare.jsonl that is absent or empty counts as nothing compared, and whatever plan.json
    // holds may then be replaced.
    const bool compared = ::stat(lines.c_str(), &held) == 0 && held.st_size > 0;
    const std::optional<ComparePlan> folder = plan_from_json(text);
    // An empty text here usually means that the open above has just created the file, hence the
    // word "missing".
    if (compared && !folder) {
        refuse(lines + " holds comparisons, but " + path +
               (text.empty() ? " is missing (they were made by an earlier vek)"
                             : " is not a vek compare plan") +
               ", so what they ran is unknown: give another --out directory");
    }
    if (compared) {
        // `folder` has a value here: the case without one was refused above.
        const std::vector<std::string> differences = plan_differences(*folder, plan);
        if (!differences.empty()) {
            std::string message =
                lines + " holds comparisons of another plan, so nothing was run and its old "
                        "verdict stands for nothing new: ";
            for (std::size_t i = 0; i < differences.size(); ++i) {
                message += (i > 0 ? "; " : "") + differences[i];
            }
            refuse(message +
                   ". Give another --out directory for this plan, or rerun with the "
                   "folder's settings (" +
                   path + " holds them)");
        }
        // Same plan: plan.json stays as it is, with the version of the vek that first wrote it.
        return;
    }
    // Nothing compared yet: this run's plan is the folder's from now on.
    const std::string written = json::serialize(plan_to_json(plan)) + "\n";
    // Reading left the offset at the end of the old text. Without the lseek, after an old plan of
    // 300 bytes the new one would start at offset 300, behind 300 zero bytes.
    bool ok = ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0;
    ok = ok && write(fd_, written.data(), written.size()) == static_cast<ssize_t>(written.size());
    // The plan is flushed to disk before the constructor returns, so it comes ahead of the
    // comparisons a caller runs while holding the object.
    if (!ok || fsync(fd_) != 0) {
        refuse("cannot write " + path + ": " + std::strerror(errno) +
               "; free space or give another --out directory");
    }
}

ComparePlanHold::~ComparePlanHold() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

} // namespace vek::host
