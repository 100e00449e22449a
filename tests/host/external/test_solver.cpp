// A DIMACS solver for the tests of external solvers: `test_solver MODE FILE [SEED]` reads
// the formula, solves it by exhaustive search with unit propagation (small formulas only)
// and answers as MODE says, so that every kind of answer a real solver may give can be
// recorded: a correct model, a wrong one, one without its terminating 0, a claim of
// unsatisfiability, no answer, an exit status alone, a hang, a child left sleeping, a
// child that burns CPU time, and allocation without bound. In mode affinity its first line
// on standard error names the CPUs it may run on (as "affinity: 3" or "affinity: 2,5").
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clause = std::vector<int>;

struct Formula {
    int variables = 0;
    std::vector<Clause> clauses;
};

Formula read_formula(const char* path) {
    std::ifstream in(path);
    Formula f;
    std::string line;
    Clause clause;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == 'c') {
            continue;
        }
        std::istringstream words(line);
        if (line[0] == 'p') {
            std::string p, cnf;
            words >> p >> cnf >> f.variables;
            continue;
        }
        for (int literal; words >> literal;) {
            if (literal == 0) {
                f.clauses.push_back(clause);
                clause.clear();
            } else {
                clause.push_back(literal);
            }
        }
    }
    return f;
}

// 1 true, 0 false, -1 unassigned.
bool search(const Formula& f, std::vector<int>& value) {
    for (const Clause& c : f.clauses) {
        bool satisfied = false;
        int open = 0;
        for (const int l : c) {
            const int v = value[static_cast<std::size_t>(std::abs(l))];
            satisfied = satisfied || (v == 1 && l > 0) || (v == 0 && l < 0);
            open = v < 0 && open == 0 ? l : open;
        }
        if (!satisfied && open == 0) {
            return false;
        }
    }
    for (int x = 1; x <= f.variables; ++x) {
        if (value[static_cast<std::size_t>(x)] < 0) {
            for (const int guess : {1, 0}) {
                value[static_cast<std::size_t>(x)] = guess;
                if (search(f, value)) {
                    return true;
                }
            }
            value[static_cast<std::size_t>(x)] = -1;
            return false;
        }
    }
    return true;
}

void print_model(const std::vector<int>& value, int variables, bool flip, bool end) {
    std::printf("v");
    for (int x = 1; x <= variables; ++x) {
        const bool positive = (value[static_cast<std::size_t>(x)] == 1) != flip;
        std::printf(" %d", positive ? x : -x);
        if (x % 10 == 0) {
            std::printf("\nv");
        }
    }
    std::printf(end ? " 0\n" : "\n");
}

// The CPU time of this process so far, user and system.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: test_solver MODE FILE [SEED]\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "affinity") {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) {
            return 3;
        }
        std::string cpus;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu);
            }
        }
        std::fprintf(stderr, "affinity: %s\n", cpus.c_str());
    }
    std::fprintf(stderr, "test solver: mode %s, seed %s, file %s\n", mode.c_str(),
                 argc > 3 ? argv[3] : "none", argv[2]);
    std::printf("c test solver, mode %s\n", mode.c_str());
    const Formula f = read_formula(argv[2]);
    if (mode == "hang") {
        for (;;) {
            pause();
        }
    }
    if (mode == "allocate") {
        std::vector<char*> held;
        for (;;) {
            char* block = new char[1 << 20]; // throws at the limit: the program aborts
            std::memset(block, 1, 1 << 20);
            held.push_back(block);
        }
    }
    if (mode == "unsat") {
        std::printf("s UNSATISFIABLE\n");
        return 20;
    }
    if (mode == "unknown") {
        std::printf("s UNKNOWN\n");
        return 0;
    }
    if (mode == "exit10") {
        return 10;
    }
    if (mode == "crash") {
        std::fflush(stdout);
        std::abort();
    }
    if (mode == "fork-sleep") {
        // A child that outlives the answer, holding the output open; it writes its pid
        // so that the test can tell that it was ended.
        std::fflush(stdout);
        int ready[2];
        if (pipe(ready) != 0) {
            return 3;
        }
        if (fork() == 0) {
            std::FILE* pid = std::fopen(argc > 4 ? argv[4] : "/dev/null", "w");
            if (pid != nullptr) {
                std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
                std::fclose(pid);
            }
            const char byte = 1;
            (void)!write(ready[1], &byte, 1);
            sleep(1000);
            _exit(0);
        }
        char byte = 0;
        (void)!read(ready[0], &byte, 1); // the pid is written: the answer may come
    }
    if (mode == "fork-busy") {
        // A child that spends CPU time, waited for: its time is the solve's.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            volatile unsigned long spin = 0;
            while (cpu_seconds() < 0.3) {
                for (int i = 0; i < 1000000; ++i) {
                    spin = spin + 1;
                }
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    std::vector<int> value(static_cast<std::size_t>(f.variables) + 1, -1);
    if (!search(f, value)) {
        std::printf("s UNSATISFIABLE\n");
        return 20;
    }
    std::printf("s SATISFIABLE\n");
    print_model(value, f.variables, mode == "wrong", mode != "no-end");
    return 10;
}
