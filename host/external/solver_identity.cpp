/*
 * Works out which program file a solver command runs, hashes that file and, if asked, runs it for
 * a version line. identify_solver resolves the path first, and the hash and the version run both
 * use the result, so they describe the same path whatever else PATH holds.
 */
#include "host/external/solver_identity.hpp"

#include "host/core/supervisor.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/sha256.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace vek::host {

namespace {

// The regular-file test is needed because a directory usually has execute permission and would
// pass access. stat follows symbolic links, so a link to a program counts.
bool executable_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Skips blank lines and cuts the line it finds to 500 bytes. A blank line, then "v1.2" with a
// trailing space and carriage return, gives "v1.2".
std::string first_line(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") != std::string::npos) {
            return line.substr(0, 500);
        }
        at = end + 1;
    }
    return "";
}

std::optional<std::string> version_line(const std::string& program, const std::string& arg) {
    RunRequest request;
    request.timeout_seconds = 10;
    request.capture_error_output = true;
    // Runs in the child in place of a solve. With /dev/null as its input, a program that ignores
    // the argument and reads standard input meets the end of file instead of waiting.
    request.program = [&](int, const RunRequest&, const InstanceFn&) {
        const int none_in = open("/dev/null", O_RDONLY);
        if (none_in >= 0) {
            dup2(none_in, STDIN_FILENO);
        }
        const char* argv[] = {program.c_str(), arg.c_str(), nullptr};
        execv(program.c_str(), const_cast<char* const*>(argv));
        // Reached only when execv fails; _exit leaves without running exit handlers or flushing
        // streams copied from the parent.
        _exit(127);
    };
    // run_isolated takes a source for an instance, but the program above ignores it, so an empty
    // one will do.
    static const satisfiability::Challenge none;
    const RunResult result =
        run_isolated(request, [&]() -> const satisfiability::Challenge& { return none; });
    // How the run ended is not looked at: whatever line was printed counts, and no line at all
    // means no version.
    std::string line = first_line(result.output);
    if (line.empty()) {
        line = first_line(result.error_output);
    }
    if (line.empty()) {
        return std::nullopt;
    }
    return line;
}

} // namespace

std::string resolve_program(const std::string& word) {
    if (word.find('/') != std::string::npos) {
        std::string path = std::filesystem::absolute(word).lexically_normal().string();
        if (!executable_file(path)) {
            throw InputError("the solver program " + word +
                             " is not an executable file (give its path, or a name found in "
                             "PATH)");
        }
        return path;
    }
    const char* env = std::getenv("PATH");
    const std::string search = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    // The <= lets a colon at the end of PATH count as one more, empty entry, and an empty entry
    // means the current directory: "/bin:" searches /bin and then ".".
    for (std::size_t at = 0; at <= search.size();) {
        std::size_t end = search.find(':', at);
        if (end == std::string::npos) {
            end = search.size();
        }
        const std::string dir = end == at ? "." : search.substr(at, end - at);
        std::string candidate = dir;
        candidate += '/';
        candidate += word;
        if (executable_file(candidate)) {
            return std::filesystem::absolute(candidate).lexically_normal().string();
        }
        at = end + 1;
    }
    throw InputError("the solver program " + word + " is not in PATH (" + search +
                     "): install it, or give its path in the --solver command");
}

SolverIdentity identify_solver(const SolverCommand& command,
                               const std::optional<std::string>& version_arg) {
    SolverIdentity id;
    id.name = command.name;
    id.command = command.text;
    id.shell = command.shell;
    if (command.shell) {
        // A shell command may begin with something that is no file, such as the assignment X=1.
        // That is no error here: the shell is then the program that gets recorded and hashed.
        try {
            id.path = resolve_program(command.words.front());
        } catch (const InputError&) {
            id.path = "/bin/sh"; // a shell command, not one program
        }
    } else {
        id.path = resolve_program(command.words.front());
    }
    id.sha256 = file_sha256(id.path);
    if (version_arg) {
        id.version = version_line(id.path, *version_arg);
    }
    return id;
}

} // namespace vek::host
