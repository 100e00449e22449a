// vek-plugin-check CHECK LIBRARY ALLOWED_IMPORTS: one boundary check of a solver plug-in,
// as vek_add_plugin_tests (cmake/plugin.cmake) runs them from an author's ctest. Exit 0
// when the plug-in passes, 1 with one line per fault when it does not, 2 for bad usage.
//
//   exports   it exports exactly the boundary's symbols (names::plugin_exports)
//   imports   it imports the host allocator and nothing outside ALLOWED_IMPORTS (an
//             algorithm need not use every entry point of the allocator)
//   load      a host that supplies the allocator loads it, and loading runs none of its
//             code: every counter holds its load value
//   help      help writes its text: at least one line, ended by a line feed
//   baseline  a solve, with no hyperparameters and with {}, returns no error and reports
//             the all-false assignment first, every report one entry per variable
//   memory    a solve gives back every block it took, with the size and alignment it was
//             taken with, and the memory counters agree with what the host handed out
//
// The plug-in runs in this process, under an unlimited fuel budget, on small generated
// instances well below the threshold, which a search solves at once (so that a check
// does not wait for a whole flip budget); this program's allocator
// (counting_allocator.cpp) is the host's.
#include "challenges/satisfiability/generate_instance.hpp"
#include "entry/include/boundary/names.hpp"
#include "host/core/plugin.hpp"
#include "host/kit/counting_allocator.hpp"
#include "host/kit/dynamic_symbols.hpp"
#include "runtime/accounting.hpp"
#include "runtime/failure.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace vek::host::kit {
namespace {

// The faults one check found.
class Faults {
public:
    void add(const std::string& fault) { faults_.push_back(fault); }
    // Records the fault and goes on, so one run can list several. The fault text is built even
    // when the condition holds, so every expression in it must be valid in both cases.
    void expect(bool holds, const std::string& fault) {
        if (!holds) {
            add(fault);
        }
    }
    // Faults go to stderr and the pass line to stdout. The return value becomes the exit status
    // through run and main.
    int report(const std::string& check, const std::string& library) const {
        for (const std::string& f : faults_) {
            std::fprintf(stderr, "%s: %s: %s\n", check.c_str(), library.c_str(), f.c_str());
        }
        if (faults_.empty()) {
            std::printf("%s: %s passes\n", check.c_str(), library.c_str());
        }
        return faults_.empty() ? 0 : 1;
    }

private:
    std::vector<std::string> faults_;
};

// run makes library absolute; allowed_imports stays as typed, so a relative one is opened from the
// working directory.
struct Arguments {
    std::string library;
    std::string allowed_imports;
};

// Compares the two sets in both directions from the symbol table, without making a Plugin. With a
// boundary of {a, b} and exports of {b, c}, it reports a as missing and c as extra.
void check_exports(const Arguments& a, Faults& faults) {
    const DynamicSymbols symbols = read_dynamic_symbols(a.library);
    std::set<std::string> boundary(std::begin(names::plugin_exports),
                                   std::end(names::plugin_exports));
    for (const std::string& name : boundary) {
        faults.expect(symbols.defined.count(name) != 0, "does not export " + name);
    }
    for (const std::string& name : symbols.defined) {
        faults.expect(boundary.count(name) != 0,
                      "exports " + name +
                          ", which is not part of the boundary (the version "
                          "script of vek_add_plugin exports only the boundary)");
    }
}

void check_imports(const Arguments& a, Faults& faults) {
    std::set<std::string> allowed;
    std::ifstream list(a.allowed_imports);
    // Stops here because with an empty allow-list every import but the host's would be reported as
    // a fault too.
    if (!list) {
        faults.add("cannot read the allow-list " + a.allowed_imports);
        return;
    }
    for (std::string line; std::getline(list, line);) {
        // One name per line, compared whole: a trailing blank is part of the name, and # marks a
        // comment only in the first column.
        if (!line.empty() && line[0] != '#') {
            allowed.insert(line);
        }
    }
    const DynamicSymbols symbols = read_dynamic_symbols(a.library);
    bool imports_the_host = false;
    // One of the host's entry points is enough to set the flag, but all of them join the allowed
    // set, so the allow-list file need not name them.
    for (const char* host : names::host_exports) {
        imports_the_host = imports_the_host || symbols.undefined.count(host) != 0;
        allowed.insert(host);
    }
    faults.expect(imports_the_host, "imports none of the host allocator's entry points (all "
                                    "memory must come from the host allocator)");
    for (const std::string& name : symbols.undefined) {
        faults.expect(allowed.count(name) != 0,
                      "imports " + name + ", which is outside the allow-list " + a.allowed_imports +
                          " (memory comes from the host, through DynArray)");
    }
}

// Reads the counters before anything is called. It must not use unlimited_fuel, which would
// overwrite the fuel value it compares.
void check_load(const Arguments& a, Faults& faults) {
    const Plugin plugin(a.library);
    const Counters& c = plugin.counters();
    const std::map<std::string, bool> present = {
        {names::fuel_remaining, c.fuel_remaining != nullptr},
        {names::runtime_signature, c.runtime_signature != nullptr},
        {names::curr_memory_usage, c.curr_memory_usage != nullptr},
        {names::total_memory_usage, c.total_memory_usage != nullptr},
        {names::max_memory_usage, c.max_memory_usage != nullptr}};
    for (const auto& [name, found] : present) {
        faults.expect(found, "does not export the counter " + name);
    }
    // The comparisons below read through all five pointers. A null one has already been reported
    // by the loop above.
    if (c.fuel_remaining == nullptr || c.runtime_signature == nullptr ||
        c.curr_memory_usage == nullptr || c.total_memory_usage == nullptr ||
        c.max_memory_usage == nullptr) {
        return;
    }
    faults.expect(*c.fuel_remaining == VEK_FUEL_LOAD_VALUE,
                  "the fuel budget is " + std::to_string(*c.fuel_remaining) +
                      " after loading, not " + std::to_string(VEK_FUEL_LOAD_VALUE) +
                      ": code of the plug-in ran when it was loaded");
    faults.expect(*c.runtime_signature == VEK_SIGNATURE_LOAD_VALUE,
                  "the runtime signature changed when the plug-in was loaded");
    faults.expect(*c.curr_memory_usage == 0 && *c.total_memory_usage == 0 &&
                      *c.max_memory_usage == 0,
                  "the memory counters are not 0 after loading: the plug-in allocated when "
                  "it was loaded");
    // Asks the host's side as well, so an allocation that the plug-in's own counters left out
    // still shows. Comparing with 0 works because a process runs a single check, with no solve
    // before this point.
    faults.expect(allocator_counts().total_bytes == 0,
                  "the plug-in allocated from the host when it was loaded");
}

// Points the stdout descriptor at a temporary file while help runs, restores it, then reads the
// file back and judges the text.
void check_help(const Arguments& a, Faults& faults) {
    const Plugin plugin(a.library);
    std::FILE* capture = std::tmpfile();
    if (capture == nullptr) {
        faults.add("cannot make a temporary file for the help text");
        return;
    }
    // Empties the buffer first, or text already waiting in stdout would land in the capture.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    plugin.help();
    // Must come before the descriptor is restored: help text still in the buffer would otherwise
    // go to the real stdout and the capture would look empty.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The write through the duplicated descriptor moved the file offset they share, so reading has
    // to start over from the beginning.
    std::rewind(capture);
    std::string text;
    // c is an int so that EOF stays distinct from a byte of value 255. Reading byte by byte also
    // keeps a NUL in text for the test below.
    for (int c; (c = std::fgetc(capture)) != EOF;) {
        text += static_cast<char>(c);
    }
    std::fclose(capture);
    faults.expect(!text.empty(), "help writes nothing");
    // back() needs a non-empty string, and an empty text has already been reported.
    faults.expect(text.empty() || text.back() == '\n', "help's text does not end with a line feed");
    faults.expect(text.find('\0') == std::string::npos, "help's text holds a NUL byte");
    // Shows the captured text on the real stdout after all; fputs stops at the first NUL.
    std::fputs(text.c_str(), stdout);
}

// The seed is zero but for its first byte, so the three arguments fix everything that
// generate_instance is given.
satisfiability::Challenge instance(std::uint64_t variables, std::uint32_t density,
                                   std::uint8_t seed) {
    satisfiability::Seed s{};
    s[0] = seed;
    return satisfiability::generate_instance(s, {variables, density});
}

// Has to run before the first solve of a check. A plug-in without the fuel counter is left as it
// is here; check_load is what reports the missing counter.
void unlimited_fuel(const Plugin& plugin) {
    if (plugin.counters().fuel_remaining != nullptr) {
        *plugin.counters().fuel_remaining = std::numeric_limits<std::int64_t>::max();
    }
}

// Makes six solves, two forms of hyperparameters times three seeds, on one Plugin, so state left
// behind by one solve can show up in the next. A fault does not stop the remaining solves.
void check_baseline(const Arguments& a, Faults& faults) {
    const Plugin plugin(a.library);
    unlimited_fuel(plugin);
    // The empty optional passes no hyperparameters at all, while "{}" passes a text holding an
    // empty object; the plug-in has to accept both.
    for (const std::optional<std::string>& text : {std::optional<std::string>{}, {"{}"}}) {
        const std::string with = text ? " with the hyperparameters {}" : " without hyperparameters";
        for (const std::uint8_t seed : {0, 1, 2}) {
            const satisfiability::Challenge challenge = instance(20, 3000, seed);
            const CallResult result = call_entry_point(plugin, challenge, text);
            const std::string solve = "a solve of 20 variables" + with;
            // value_or is needed because the message is built even when there is no error to read.
            faults.expect(!result.error,
                          solve + " returned the error '" + result.error.value_or("") + "'");
            if (result.reports.empty()) {
                faults.add(solve + " reported nothing: the all-false baseline comes first");
                // Without a report, reports[0] below would be out of range.
                continue;
            }
            // Compares length as well as content: a first report of 19 zeros fails here and again
            // in the size loop below.
            faults.expect(result.reports[0] == std::vector<std::uint8_t>(20, 0),
                          solve + ": the first report is not the all-false assignment");
            for (const std::vector<std::uint8_t>& report : result.reports) {
                faults.expect(report.size() == 20, solve + ": a report of " +
                                                       std::to_string(report.size()) +
                                                       " entries instead of 20");
            }
        }
    }
}

// Sets two accounts of each solve side by side: what this program's allocator saw and what the
// plug-in's counters claim. Both keep running across the three solves, so most comparisons use the
// growth between two snapshots.
void check_memory(const Arguments& a, Faults& faults) {
    const Plugin plugin(a.library);
    unlimited_fuel(plugin);
    const Counters& c = plugin.counters();
    // The loop reads through these pointers without testing them again.
    if (c.curr_memory_usage == nullptr || c.total_memory_usage == nullptr ||
        c.max_memory_usage == nullptr) {
        faults.add("does not export the memory counters");
        return;
    }
    for (const std::uint64_t variables : {10u, 50u, 200u}) {
        const satisfiability::Challenge challenge = instance(variables, 2000, 7);
        const std::string solve = "a solve of " + std::to_string(variables) + " variables";
        // Both snapshots sit close around the call, so that the instance and the strings built
        // above stay out of the difference.
        const AllocatorCounts before = allocator_counts();
        const std::int64_t total_before = *c.total_memory_usage;
        const CallResult result = call_entry_point(plugin, challenge, std::nullopt);
        const AllocatorCounts after = allocator_counts();
        faults.expect(!result.error, solve + " returned an error");
        faults.expect(after.live_blocks == before.live_blocks,
                      solve + " kept " + std::to_string(after.live_blocks - before.live_blocks) +
                          " blocks of the host's memory");
        faults.expect(after.bad_releases == before.bad_releases,
                      solve + " released storage with another size or alignment than it was "
                              "taken with, or storage it never took");
        // Compared with 0 and not with an earlier value, because nothing may stay allocated
        // between solves.
        faults.expect(*c.curr_memory_usage == 0, solve + " leaves __curr_memory_usage at " +
                                                     std::to_string(*c.curr_memory_usage) +
                                                     " instead of 0");
        // If the counter goes from 4096 to 10240, counted is 6144, and the host's total must have
        // grown by 6144 too.
        const std::int64_t counted = *c.total_memory_usage - total_before;
        const std::int64_t handed = after.total_bytes - before.total_bytes;
        faults.expect(counted == handed,
                      solve + ": __total_memory_usage grew by " + std::to_string(counted) +
                          " bytes, but the host handed out " + std::to_string(handed));
        // Needed beside the equality above, which would also hold if both sides had stayed at 0.
        faults.expect(counted > 0, solve + " allocated nothing: the baseline alone takes memory");
        // The peak cannot exceed the sum of all bytes ever taken. Neither side is a difference, as
        // both run on from solve to solve.
        faults.expect(*c.max_memory_usage <= *c.total_memory_usage,
                      "__max_memory_usage is above __total_memory_usage");
    }
}

// run looks the CHECK argument up here, so a new check needs an entry in this table and its name
// in the usage text.
const std::map<std::string, std::function<void(const Arguments&, Faults&)>> checks = {
    {"exports", check_exports}, {"imports", check_imports},   {"load", check_load},
    {"help", check_help},       {"baseline", check_baseline}, {"memory", check_memory},
};

int run(int argc, char** argv) {
    if (argc != 4 || checks.count(argv[1]) == 0) {
        std::fputs("usage: vek-plugin-check CHECK LIBRARY ALLOWED_IMPORTS\n"
                   "  CHECK: exports, imports, load, help, baseline or memory\n",
                   stderr);
        return 2;
    }
    // A path, never a name for the loader to search for.
    const Arguments arguments{std::filesystem::absolute(argv[2]).string(), argv[3]};
    Faults faults;
    // faults lives outside the try block, so what a check found before an exception is still
    // reported along with it, and the exit status is 1.
    try {
        checks.at(argv[1])(arguments, faults);
    } catch (const Failure& f) {
        faults.add(std::string("failure: ") + f.what);
    } catch (const std::exception& e) {
        faults.add(e.what());
    }
    return faults.report(argv[1], arguments.library);
}

} // namespace
} // namespace vek::host::kit

int main(int argc, char** argv) {
    // Set before run, which catches a Failure itself and prints it as one of the fault lines.
    vek::report_failures = false;
    return vek::host::kit::run(argc, argv);
}
