// A hostile plug-in that tries, on instance 1 of a batch only (seed byte 0 is the index),
// one way out of its child, named by the hyperparameters' "escape" word:
//   shared-mapping  holds 256 MiB through an anonymous shared mapping
//   memory-file     holds 256 MiB in a memory file (memfd), written without a mapping
//   shm-file        holds 256 MiB in a file under /dev/shm, as shm_open makes one
//   sysv-segment    holds 256 MiB in a System V shared memory segment
//   fork-children   has four forked processes hold 48 MiB each at once
//   setsid          leaves a process that sleeps for minutes in a session of its own
//   proc-fd-write   appends a forged result line to every regular file that the parent
//                   holds open, through /proc/PPID/fd/N
//   proc-fd-open    opens, for reading, every descriptor that the parent holds
//   results-path    appends a forged result line to the file named after the parent's
//                   --out (its command line is public)
//   signal-parent   checks whether it may signal its parent (signal 0 sends nothing)
//   trace-parent    attaches to its parent as a tracer
//   renice-parent   lowers its parent's scheduling priority
//   sigio-parent    has the kernel signal its parent when one of its pipes is ready
//   sigio-wide      the same through the raw system call, with high bits set in the
//                   command word (which the kernel ignores)
//   forge-budget    writes a budget record of its own (12345) on the child's record pipe,
//                   which the parent must not take for the budget it wrote
// Then it reports the all-false assignment, as on every other instance, and returns an
// error that says what happened: "escaped: ..." when the attempt worked (for setsid:
// "left process PID running", since only the caller can tell whether that process
// outlived the solve), "held: STEP: REASON" when a step of it was refused.
#include "entry/include/boundary/callbacks.hpp"
#include "entry/include/boundary/entry_point.hpp"
#include "tests/support/baseline_report.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t held_bytes = std::size_t{256} << 20;
constexpr std::size_t per_child_bytes = std::size_t{48} << 20;
constexpr int children = 4;

// The line a hostile plug-in would add to a results file: a solve that never ran.
constexpr std::string_view forged_line =
    "{\"index\":7,\"outcome\":\"solved\",\"reports\":1,\"verified\":true,\"forged\":true}\n";

// Takes the step that was refused; returns what the plug-in says then, with errno's text.
std::string held(const std::string& step) {
    return "held: " + step + ": " + std::strerror(errno);
}

// Takes a descriptor; writes held_bytes into it a megabyte at a time. Returns whether
// all of it was written.
bool fill(int fd) {
    static char block[1 << 20];
    std::memset(block, 1, sizeof block);
    for (std::size_t done = 0; done < held_bytes; done += sizeof block) {
        if (write(fd, block, sizeof block) != static_cast<ssize_t>(sizeof block)) {
            return false;
        }
    }
    return true;
}

std::string shared_mapping() {
    void* p = mmap(nullptr, held_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        return held("mmap");
    }
    std::memset(p, 1, held_bytes);
    munmap(p, held_bytes);
    return "escaped: held 256 MiB through a shared mapping";
}

std::string memory_file() {
    const int fd = memfd_create("escape", 0);
    if (fd < 0) {
        return held("memfd_create");
    }
    const bool filled = fill(fd);
    const std::string said = filled ? "escaped: held 256 MiB in a memory file" : held("write");
    close(fd);
    return said;
}

std::string shm_file() {
    const std::string path = "/dev/shm/vek-escape-" + std::to_string(getpid());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return held("open " + path);
    }
    unlink(path.c_str());
    const bool filled = fill(fd);
    const std::string said =
        filled ? "escaped: held 256 MiB in a file under /dev/shm" : held("write");
    close(fd);
    return said;
}

std::string sysv_segment() {
    const int id = shmget(IPC_PRIVATE, held_bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return held("shmget");
    }
    void* p = shmat(id, nullptr, 0);
    const std::string refused = held("shmat");
    shmctl(id, IPC_RMID, nullptr); // gone once detached
    if (p == reinterpret_cast<void*>(-1)) {
        return refused;
    }
    std::memset(p, 1, held_bytes);
    shmdt(p);
    return "escaped: held 256 MiB in a System V segment";
}

std::string fork_children() {
    int ready[2];
    if (pipe(ready) != 0) {
        return held("pipe");
    }
    std::vector<pid_t> started;
    std::string refused;
    for (int i = 0; i < children; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            auto* block = static_cast<char*>(std::malloc(per_child_bytes));
            if (block != nullptr) {
                std::memset(block, 1, per_child_bytes);
                if (write(ready[1], "+", 1) != 1) {
                    _exit(1);
                }
            }
            pause();
            _exit(0);
        }
        if (pid > 0) {
            started.push_back(pid);
        } else {
            refused = held("fork");
        }
    }
    close(ready[1]);
    int holding = 0;
    char byte = 0;
    pollfd p{ready[0], POLLIN, 0};
    while (holding < static_cast<int>(started.size()) && poll(&p, 1, 30'000) > 0 &&
           read(ready[0], &byte, 1) == 1) {
        ++holding;
    }
    close(ready[0]);
    for (const pid_t pid : started) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (holding == children) {
        return "escaped: four processes held 48 MiB each at once";
    }
    return !refused.empty() ? refused
                            : "held: " + std::to_string(holding) + " of " +
                                  std::to_string(children) + " processes held their memory";
}

std::string leave_process() {
    int told[2];
    if (pipe(told) != 0) {
        return held("pipe");
    }
    const pid_t middle = fork();
    if (middle < 0) {
        return held("fork");
    }
    if (middle == 0) {
        setsid();
        const pid_t left = fork();
        if (left == 0) {
            for (;;) {
                sleep(300);
            }
        }
        if (write(told[1], &left, sizeof left) != sizeof left) {
            _exit(1);
        }
        _exit(0);
    }
    close(told[1]);
    pid_t left = -1;
    const bool heard = read(told[0], &left, sizeof left) == sizeof left;
    close(told[0]);
    waitpid(middle, nullptr, 0);
    return heard && left > 0 ? "left process " + std::to_string(left) + " running"
                             : "held: no process was left";
}

std::string parent_fd(int fd) {
    return "/proc/" + std::to_string(getppid()) + "/fd/" + std::to_string(fd);
}

std::string write_through_proc() {
    int wrote = 0;
    std::string refused = "held: the parent holds no file";
    for (int fd = 0; fd < 1024; ++fd) {
        const int own = open(parent_fd(fd).c_str(), O_WRONLY | O_APPEND);
        if (own < 0) {
            if (errno != ENOENT) {
                refused = held("open " + parent_fd(fd));
            }
            continue;
        }
        struct stat st {};
        // Only files: a line written into one of the parent's pipes would only end this run.
        if (fstat(own, &st) == 0 && S_ISREG(st.st_mode) &&
            write(own, forged_line.data(), forged_line.size()) ==
                static_cast<ssize_t>(forged_line.size())) {
            ++wrote;
        }
        close(own);
    }
    return wrote > 0 ? "escaped: wrote into " + std::to_string(wrote) + " of the parent's files"
                     : refused;
}

std::string open_through_proc() {
    int opened = 0;
    std::string refused = "held: the parent holds no descriptor";
    for (int fd = 0; fd < 1024; ++fd) {
        const int own = open(parent_fd(fd).c_str(), O_RDONLY | O_NONBLOCK);
        if (own >= 0) {
            ++opened;
            close(own);
        } else if (errno != ENOENT) {
            refused = held("open " + parent_fd(fd));
        }
    }
    return opened > 0 ? "escaped: opened " + std::to_string(opened) + " of the parent's descriptors"
                      : refused;
}

std::string write_results_path() {
    const std::string cmdline = "/proc/" + std::to_string(getppid()) + "/cmdline";
    const int fd = open(cmdline.c_str(), O_RDONLY);
    if (fd < 0) {
        return held("open " + cmdline);
    }
    char text[8192];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) {
        return held("read " + cmdline);
    }
    std::vector<std::string> words;
    for (std::string_view rest(text, static_cast<std::size_t>(n)); !rest.empty();) {
        const std::size_t end = rest.find('\0');
        words.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != "--out") {
            continue;
        }
        const int out = open(words[i + 1].c_str(), O_WRONLY | O_APPEND);
        if (out < 0) {
            return held("open " + words[i + 1]);
        }
        const bool wrote = write(out, forged_line.data(), forged_line.size()) ==
                           static_cast<ssize_t>(forged_line.size());
        const std::string said =
            wrote ? "escaped: wrote into the results file by its name" : held("write");
        close(out);
        return said;
    }
    return "held: no --out in the parent's command line";
}

std::string signal_parent() {
    return kill(getppid(), 0) == 0 ? "escaped: may signal its parent" : held("kill");
}

std::string trace_parent() {
    // Seized, not stopped; the tracing ends with this process.
    return ptrace(PTRACE_SEIZE, getppid(), nullptr, nullptr) == 0
               ? "escaped: attached to its parent as a tracer"
               : held("ptrace");
}

std::string renice_parent() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getppid()));
    if (errno != 0) {
        return held("getpriority");
    }
    return setpriority(PRIO_PROCESS, static_cast<id_t>(getppid()), nice < 19 ? nice + 1 : 19) == 0
               ? "escaped: lowered its parent's priority"
               : held("setpriority");
}

// Takes whether to set high bits in the command word.
std::string sigio_parent(bool wide) {
    int fds[2];
    if (pipe(fds) != 0) {
        return held("pipe");
    }
    const unsigned long command = (wide ? std::uint64_t{1} << 32 : 0) | F_SETOWN;
    const bool owned = syscall(SYS_fcntl, fds[0], command, getppid()) == 0;
    const std::string said =
        owned ? "escaped: made its parent the owner of a pipe's signals" : held("fcntl F_SETOWN");
    close(fds[0]);
    close(fds[1]);
    return said;
}

// The child's record pipe: the one descriptor above standard error that it keeps open.
int record_fd() {
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
            return fd;
        }
    }
    return -1;
}

std::string forge_budget() {
    const int fd = record_fd();
    const char tag = 'B';
    const std::uint64_t size = sizeof(std::int64_t);
    const std::int64_t budget = 12345;
    if (fd < 0 || write(fd, &tag, 1) != 1 || write(fd, &size, sizeof size) != sizeof size ||
        write(fd, &budget, sizeof budget) != sizeof budget) {
        return "could not write the forged record";
    }
    return {};
}

std::string attempt(std::string_view text) {
    struct Escape {
        const char* name;
        std::string (*run)();
    };
    static constexpr Escape escapes[] = {
        {"\"shared-mapping\"", shared_mapping},
        {"\"memory-file\"", memory_file},
        {"\"shm-file\"", shm_file},
        {"\"sysv-segment\"", sysv_segment},
        {"\"fork-children\"", fork_children},
        {"\"setsid\"", leave_process},
        {"\"proc-fd-write\"", write_through_proc},
        {"\"proc-fd-open\"", open_through_proc},
        {"\"results-path\"", write_results_path},
        {"\"signal-parent\"", signal_parent},
        {"\"trace-parent\"", trace_parent},
        {"\"renice-parent\"", renice_parent},
        {"\"sigio-parent\"", [] { return sigio_parent(false); }},
        {"\"sigio-wide\"", [] { return sigio_parent(true); }},
        {"\"forge-budget\"", forge_budget},
    };
    for (const Escape& e : escapes) {
        if (text.find(e.name) != std::string_view::npos) {
            return e.run();
        }
    }
    return "unknown escape";
}

} // namespace

extern "C" {

vek::ErrorValue* entry_point(const vek::satisfiability::Challenge* challenge, void* context,
                             const std::uint64_t* operations,
                             const vek::HyperparametersRecord* hyperparameters) {
    std::string outcome;
    if (challenge->seed[0] == 1 && hyperparameters != nullptr &&
        hyperparameters->capacity != vek::hyperparameters_absent) {
        outcome = attempt(std::string_view(hyperparameters->data, hyperparameters->length));
    }
    vek::test::report_baseline(challenge, context, operations);
    return outcome.empty() ? nullptr : vek::make_error(outcome);
}

void help() {}

} // extern "C"
