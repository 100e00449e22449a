/*
 * Runs an external solver in a child process and judges what it answered. The function from
 * solver_program works in the child: it builds the instance, chooses the file to pass, sets up
 * input and the memory limit, and then replaces the process with the solver. Whatever goes wrong
 * before that is sent through the record pipe. judge_solver_run looks first at how the child ended
 * and then at its output, and it counts a satisfiable claim as solved only after checking the
 * model against the instance.
 */
#include "host/external/solver_run.hpp"

#include "host/core/child_protocol.hpp"
#include "host/core/memory_limit.hpp"
#include "host/external/solver_output.hpp"
#include "host/readers/compression.hpp"
#include "host/readers/instance_io.hpp"
#include "runtime/failure.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <sstream>

namespace vek::host {

namespace {

// The record tells of the failure, so the exit status is 0. _exit skips exit handlers and stream
// buffers that came over from the parent.
[[noreturn]] void fail(int fd, const std::string& what) {
    send_record(fd, ChildTag::failure, what.data(), what.size());
    _exit(0);
}

// True when the file is regular and not compressed, so that the solver reads it as it is.
bool plain_regular_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    char first[6] = {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // An empty file reads 0 bytes and still goes to compression_of. A failed read gives -1, which
    // the test below catches before the cast to an unsigned size.
    const ssize_t n = regular ? read(fd, first, sizeof first) : -1;
    close(fd);
    return n >= 0 && compression_of(std::string_view(first, static_cast<std::size_t>(n))) ==
                         Compression::none;
}

// Writes the instance as DIMACS into a memory file that the solver inherits; returns its
// path.
std::string memory_dimacs_file(int fd, const satisfiability::Challenge& challenge) {
    // Made without MFD_CLOEXEC, so the descriptor stays open across the exec. The pid does not
    // change there either, so the path returned below still leads to this file once the solver
    // runs.
    const int file = memfd_create("vek-instance.cnf", 0);
    if (file < 0) {
        fail(fd, std::string("cannot make the solver's instance file: ") + std::strerror(errno));
    }
    std::ostringstream text;
    write_dimacs(text, challenge);
    const std::string bytes = std::move(text).str();
    // write may take only part of the bytes or be interrupted by a signal, so the loop goes on
    // from what was taken.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(file, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail(fd,
                 std::string("cannot write the solver's instance file: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    lseek(file, 0, SEEK_SET);
    // By pid rather than "self", so that a process the solver starts opens it as well.
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(file);
}

} // namespace

decltype(RunRequest::program) solver_program(const SolverCommand& command,
                                             const std::string& program_file) {
    // Captures copies, so the function can be kept and called after the caller's command and path
    // are gone.
    return [command, program_file](int fd, const RunRequest& request, const InstanceFn& instance) {
        // Closed by the exec: the solver writes nothing into the record pipe, and the
        // parent sees it close when the solver starts.
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        Placeholders values;
        try {
            // Needed even when the solver gets the original file, because the seed comes from the
            // instance.
            const satisfiability::Challenge& challenge = instance();
            values.file =
                !request.instance_file.empty() && plain_regular_file(request.instance_file)
                    ? request.instance_file
                    : memory_dimacs_file(fd, challenge);
            values.seed = std::to_string(solver_seed(challenge.seed));
        } catch (const std::exception& e) {
            fail(fd, e.what());
        } catch (const Failure& f) {
            fail(fd, f.what);
        }
        values.timeout = timeout_word(request.timeout_seconds);
        const std::vector<std::string> arguments = command_arguments(command, values);
        // Holds pointers into arguments, which must not change or go away before the execv.
        std::vector<char*> argv;
        for (const std::string& word : arguments) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        const int none_in = open("/dev/null", O_RDONLY);
        // If standard input was closed, open may return descriptor 0 itself; it is then already in
        // place, and closing it would undo that.
        if (none_in >= 0 && none_in != STDIN_FILENO) {
            dup2(none_in, STDIN_FILENO);
            close(none_in);
        }
        // The instance built here is gone with the exec: the limit counts the solver alone.
        if (const std::string failure = apply_memory_limit(request.memory_limit, 0);
            !failure.empty()) {
            fail(fd, failure);
        }
        // Makes no PATH search, so program_file must be a path. With --shell the arguments are
        // those of /bin/sh, so program_file must be the shell then. When execv fails, the record
        // pipe is still open and the line below can report why.
        execv(program_file.c_str(), argv.data());
        fail(fd, "cannot run the solver " + program_file + ": " + std::strerror(errno));
    };
}

SolverVerdict judge_solver_run(const satisfiability::Challenge& challenge,
                               const RunResult& result) {
    SolverVerdict v;
    switch (result.end) {
    case ChildEnd::timed_out:
        v.outcome = Outcome::timed_out;
        v.error = result.message;
        return v;
    case ChildEnd::crashed:
        v.outcome = Outcome::crashed;
        v.error = "the solver " + result.message;
        return v;
    case ChildEnd::failed_to_start:
    case ChildEnd::fuel_exhausted:
        v.outcome = Outcome::failed;
        v.error = result.message;
        return v;
    case ChildEnd::completed:
        break;
    }
    const std::uint64_t n = challenge.num_variables;
    const SolverAnswer answer = read_solver_output(result.output, result.exit_status, n);
    if (answer.model_lines) {
        // Added before any check, so a wrong or partial model is reported too, with 2 for each
        // variable it leaves out.
        v.reports.push_back(answer.model);
    }
    // Fills in the verdict and returns a copy, so each failed check below can return at once.
    const auto wrong = [&](const std::string& what) {
        v.outcome = Outcome::wrong_model;
        v.verified = false;
        v.error = "wrong model, the solver's fault: " + what;
        return v;
    };
    if (answer.claim == SolverClaim::satisfiable) {
        // Comes before the checks of the model: output cut short can lose the final 0 or split a
        // literal, and that would be blamed on the solver.
        if (result.output_dropped > 0) {
            v.outcome = Outcome::failed;
            v.error = "the solver wrote more than " + std::to_string(kept_program_output) +
                      " bytes, so its model was not read whole";
            return v;
        }
        if (!answer.fault.empty()) {
            return wrong(answer.fault);
        }
        if (!answer.model_lines) {
            return wrong("it claimed satisfiable but printed no model (no v lines)");
        }
        if (!answer.model_ended) {
            return wrong("its model does not end with the literal 0, so it is incomplete");
        }
        // Every variable needs a value before the clauses are tested, since 2 is neither true nor
        // false. Messages count from 1, as DIMACS does, so index 0 is variable 1.
        for (std::uint64_t i = 0; i < n; ++i) {
            if (answer.model[i] == 2) {
                return wrong("its model gives variable " + std::to_string(i + 1) + " of " +
                             std::to_string(n) + " no value");
            }
        }
        const std::uint64_t falsified =
            satisfiability::first_false_clause(challenge, answer.model.data());
        // An index below the number of clauses names a false one; index 0 is reported as clause 1.
        if (falsified < challenge.clauses.size()) {
            return wrong("its model leaves clause " + std::to_string(falsified + 1) + " of " +
                         std::to_string(challenge.clauses.size()) + " false");
        }
        v.outcome = Outcome::solved;
        return v;
    }
    // With no satisfiable claim there is no model to call wrong, so a fault makes the run failed:
    // s UNSATISFIABLE with exit status 10 ends here.
    if (!answer.fault.empty()) {
        v.outcome = Outcome::failed;
        v.error = "the solver's output breaks the output rules: " + answer.fault;
        return v;
    }
    // Unsatisfiable is recorded as a claim only, since nothing here proves it. An unknown status
    // and no claim at all both count as not solved.
    v.outcome =
        answer.claim == SolverClaim::unsatisfiable ? Outcome::unsat_claimed : Outcome::not_solved;
    return v;
}

} // namespace vek::host
