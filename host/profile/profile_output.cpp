/*
 * Writes profiles to a stream as tables for people, as callgrind data and as folded stacks, and
 * compares two profiles. The tables share one pattern: sort by fuel, print up to a limit, then say
 * how many rows were left out, with a limit of 0 meaning no limit. The two export formats instead
 * walk the context tree, relying on context 0 being the root and on parent links leading back to
 * it. Nothing here changes a profile.
 */
#include "host/profile/profile_output.hpp"

#include <algorithm>
#include <cinttypes>
#include <map>
#include <numeric>
#include <set>
#include <vector>

namespace vek::host {
namespace {

const char* end_text(ChildEnd end) {
    switch (end) {
    case ChildEnd::completed:
        return "returned";
    case ChildEnd::fuel_exhausted:
        return "fuel exhausted";
    case ChildEnd::crashed:
        return "crashed";
    case ChildEnd::timed_out:
        return "timed out";
    case ChildEnd::failed_to_start:
        return "did not start";
    }
    // Reached only for a value that none of the cases names.
    return "ended";
}

double share(std::int64_t part, std::int64_t total) {
    // A zero total gives 0 instead of a division by zero, so an empty profile still prints. The
    // part may be negative, as in print_difference: -50 of 200 is -25.
    return total != 0 ? 100.0 * static_cast<double>(part) / static_cast<double>(total) : 0.0;
}

// The indices 0..count-1 ordered by `key`, largest first, ties by index.
template <typename Key>
std::vector<std::size_t> largest_first(std::size_t count, Key key) {
    // Indices are sorted and not the items, so a caller can use one index in several parallel
    // vectors, as print_functions does with functions and inclusive.
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return key(a) > key(b); });
    return order;
}

std::string place(const std::string& file, std::uint64_t line) {
    return (file.empty() ? std::string("?") : file) + ":" + std::to_string(line);
}

} // namespace

void print_solves(std::FILE* out, const ProfileRun& run) {
    for (const ProfiledSolve& solve : run.solves) {
        std::fprintf(out, "solve  %s: %s, %s", solve.instance.c_str(), end_text(solve.end),
                     solve.verdict.c_str());
        if (solve.fuel_used) {
            std::fprintf(out, "; fuel used %" PRId64, *solve.fuel_used);
        }
        if (solve.signature) {
            std::fprintf(out, ", signature %" PRIu64, *solve.signature);
        }
        // The note takes the place of the word exact when the profile total is not exact for this
        // solve.
        std::fprintf(out, "; profile total %" PRId64 " (%s)\n", solve.profile_total,
                     solve.exact ? "exact" : solve.note.c_str());
    }
    std::fprintf(out, "profile of %s over %zu solve%s: %" PRId64 " fuel%s\n\n",
                 run.build_path.c_str(), run.solves.size(), run.solves.size() == 1 ? "" : "s",
                 run.profile.total(),
                 run.exact() ? ", exactly the fuel used" : ", not all of it exact (see above)");
}

void print_functions(std::FILE* out, const Profile& profile, std::size_t top) {
    const auto& functions = profile.functions();
    // Indexed like functions. A caller's sum contains its callees' fuel, so this column can add up
    // to more than the total, and the share column is therefore based on self fuel.
    const std::vector<std::int64_t> inclusive = profile.function_inclusive();
    const auto order =
        largest_first(functions.size(), [&](std::size_t i) { return functions[i].self; });
    std::fprintf(out, "%14s %7s %14s %12s  %s\n", "self fuel", "share", "with callees", "calls",
                 "function");
    std::size_t shown = 0;
    for (const std::size_t i : order) {
        // Tested before a row is printed, so shown counts finished rows: with 30 functions and a
        // top of 20, the message says 10 more.
        if (top != 0 && shown == top) {
            std::fprintf(out, "(%zu more functions; --top 0 shows all)\n", order.size() - shown);
            break;
        }
        const ProfiledFunction& f = functions[i];
        std::fprintf(out, "%14" PRId64 " %6.2f%% %14" PRId64 " %12" PRIu64 "  %s\n", f.self,
                     share(f.self, profile.total()), inclusive[i], f.calls, f.display.c_str());
        ++shown;
    }
}

void print_lines(std::FILE* out, const Profile& profile, std::size_t top) {
    struct Line {
        std::string where;
        std::size_t function;
        std::int64_t fuel;
    };
    std::vector<Line> lines;
    for (std::size_t f = 0; f < profile.functions().size(); ++f) {
        // One source line can give several rows, one for each function it was inlined into,
        // because fuel is kept per function and line.
        for (const auto& [where, fuel] : profile.functions()[f].lines) {
            // Skipped here and not while printing, so that the count of rows left out covers only
            // lines with fuel.
            if (fuel != 0) {
                lines.push_back({place(where.first, where.second), f, fuel});
            }
        }
    }
    const auto order = largest_first(lines.size(), [&](std::size_t i) { return lines[i].fuel; });
    std::fprintf(out, "%14s %7s  %s\n", "fuel", "share", "line (in function)");
    std::size_t shown = 0;
    for (const std::size_t i : order) {
        if (top != 0 && shown == top) {
            std::fprintf(out, "(%zu more lines; --top 0 shows all)\n", order.size() - shown);
            break;
        }
        std::fprintf(out, "%14" PRId64 " %6.2f%%  %s (in %s)\n", lines[i].fuel,
                     share(lines[i].fuel, profile.total()), lines[i].where.c_str(),
                     profile.functions()[lines[i].function].display.c_str());
        ++shown;
    }
}

void write_callgrind(std::FILE* out, const Profile& profile, const std::string& command) {
    const auto& functions = profile.functions();
    const auto& contexts = profile.contexts();
    // One sum per context, not per function: the call records below need the fuel of each caller
    // and callee pair.
    const std::vector<std::int64_t> inclusive = profile.inclusive();
    std::fprintf(out, "# callgrind format\nversion: 1\ncreator: vek profile\n");
    std::fprintf(out, "cmd: %s\npositions: line\nevents: Fuel\nsummary: %" PRId64 "\n\n",
                 command.c_str(), profile.total());
    // Names are given once in full, then by number.
    std::map<std::string, std::size_t> file_ids;
    const auto file_ref = [&](const std::string& file) {
        const std::string name = file.empty() ? "???" : file;
        // Numbers start at 1 in order of first use. The first mention of a file gives "(1) name"
        // and later ones just "(1)", so a reference must be written out as soon as it is made.
        const auto [place, added] = file_ids.try_emplace(name, file_ids.size() + 1);
        return added ? "(" + std::to_string(place->second) + ") " + name
                     : "(" + std::to_string(place->second) + ")";
    };
    std::set<std::size_t> named;
    const auto function_ref = [&](std::size_t f) {
        // The number is the function's index plus one, and the name is attached at the first
        // mention, whether that is as a caller or as a callee.
        const bool added = named.insert(f).second;
        return added ? "(" + std::to_string(f + 1) + ") " + functions[f].display
                     : "(" + std::to_string(f + 1) + ")";
    };
    // Each caller's callees: calls and fuel with everything called, over every context.
    std::vector<std::map<std::size_t, std::pair<std::uint64_t, std::int64_t>>> callees(
        functions.size());
    for (std::size_t c = 1; c < contexts.size(); ++c) {
        const std::size_t parent = contexts[c].parent;
        // A context directly under the root has no calling function, so it yields no call record.
        if (parent != Profile::root) {
            auto& entry = callees[contexts[parent].function][contexts[c].function];
            // Contexts with the same caller and callee are summed: 3 calls with 40 fuel and 1 call
            // with 10 fuel become 4 calls with 50.
            entry.first += contexts[c].calls;
            entry.second += inclusive[c];
        }
    }
    for (std::size_t f = 0; f < functions.size(); ++f) {
        const ProfiledFunction& function = functions[f];
        // The two references draw on separate number tables, so the order in which the arguments
        // are evaluated does not matter.
        std::fprintf(out, "fl=%s\nfn=%s\n", file_ref(function.file).c_str(),
                     function_ref(f).c_str());
        // Its own fuel by line; lines of other files (inlined code) under fi=.
        std::string current = function.file;
        for (const auto& [where, fuel] : function.lines) {
            if (fuel == 0) {
                continue;
            }
            // The map is sorted by file and then line, so a file's lines come together and a
            // switch is written once per file. For a function in b.c with lines in a.h and b.c,
            // that is fi= for a.h and then fi= for b.c.
            if (where.first != current) {
                std::fprintf(out, "fi=%s\n", file_ref(where.first).c_str());
                current = where.first;
            }
            std::fprintf(out, "%" PRIu64 " %" PRId64 "\n", where.second, fuel);
        }
        // Returns to the function's own file, because the call records below use function.line,
        // which is a line of that file.
        if (current != function.file) {
            std::fprintf(out, "fe=%s\n", file_ref(function.file).c_str());
        }
        for (const auto& [callee, totals] : callees[f]) {
            // The calls= line holds the call count and the callee's line; the line after it holds
            // the caller's line and the inclusive fuel. Contexts do not record the call site, so
            // the cost is placed at the line stored for the caller.
            std::fprintf(out,
                         "cfl=%s\ncfn=%s\ncalls=%" PRIu64 " %" PRIu64 "\n%" PRIu64 " %" PRId64 "\n",
                         file_ref(functions[callee].file).c_str(), function_ref(callee).c_str(),
                         totals.first, functions[callee].line, function.line, totals.second);
        }
        std::fprintf(out, "\n");
    }
}

void write_folded(std::FILE* out, const Profile& profile) {
    const auto& contexts = profile.contexts();
    for (std::size_t c = 1; c < contexts.size(); ++c) {
        // A context without fuel of its own gets no line, but it still appears as a frame in the
        // lines of the contexts below it.
        if (contexts[c].self == 0) {
            continue;
        }
        std::vector<std::size_t> path;
        // Climbing the parent links gives the innermost function first, so the path is read
        // backwards below. A context c under b under a, with self fuel 120, becomes "a;b;c 120".
        for (std::size_t at = c; at != Profile::root; at = contexts[at].parent) {
            path.push_back(contexts[at].function);
        }
        std::string line;
        for (auto f = path.rbegin(); f != path.rend(); ++f) {
            if (!line.empty()) {
                line += ';';
            }
            // ';' separates the frames: a name that holds one gets ':' in its place.
            std::string name = profile.functions()[*f].display;
            std::replace(name.begin(), name.end(), ';', ':');
            line += name;
        }
        // Self fuel and not inclusive fuel: readers of folded stacks add up the lines that share a
        // prefix, so inclusive values would count callees repeatedly.
        std::fprintf(out, "%s %" PRId64 "\n", line.c_str(), contexts[c].self);
    }
}

void print_difference(std::FILE* out, const Profile& before, const Profile& after,
                      const std::string& before_name, const std::string& after_name,
                      std::size_t top) {
    struct Change {
        std::string name;
        std::int64_t before = 0;
        std::int64_t after = 0;
    };
    // Keyed by linkage name, so functions that look alike when demangled stay apart. A function
    // found in only one profile keeps 0 for the other side.
    std::map<std::string, Change> by_name;
    for (const ProfiledFunction& f : before.functions()) {
        by_name[f.name].name = f.display;
        by_name[f.name].before += f.self;
    }
    for (const ProfiledFunction& f : after.functions()) {
        by_name[f.name].name = f.display;
        by_name[f.name].after += f.self;
    }
    std::vector<Change> changes;
    for (auto& entry : by_name) {
        if (entry.second.before != entry.second.after) {
            changes.push_back(entry.second);
        }
    }
    // Largest change first, whichever its direction. The sort is stable and the map was in name
    // order, so equal changes stay ordered by linkage name.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        const auto size = [](const Change& c) {
            const std::int64_t d = c.after - c.before;
            return d < 0 ? -d : d;
        };
        return size(a) > size(b);
    });
    std::fprintf(out, "A: %s, %" PRId64 " fuel\nB: %s, %" PRId64 " fuel\n", before_name.c_str(),
                 before.total(), after_name.c_str(), after.total());
    // The percentage is relative to A's total: from 200 to 150 prints -50 and -25.00%. When A's
    // total is 0, share gives 0.
    std::fprintf(out, "B - A: %+" PRId64 " fuel (%+.2f%%)\n\n", after.total() - before.total(),
                 share(after.total() - before.total(), before.total()));
    if (changes.empty()) {
        std::fprintf(out, "no function's self fuel changed\n");
        return;
    }
    std::fprintf(out, "%14s %14s %14s %8s  %s\n", "A self fuel", "B self fuel", "B - A", "of A",
                 "function");
    std::size_t shown = 0;
    for (const Change& c : changes) {
        if (top != 0 && shown == top) {
            std::fprintf(out, "(%zu more functions changed; --top 0 shows all)\n",
                         changes.size() - shown);
            break;
        }
        // The last percentage is the change against A's whole total, not the function's own fuel,
        // so the rows can be compared: a function going from 50 to 70 when A used 1000 shows
        // +2.00%.
        std::fprintf(out, "%14" PRId64 " %14" PRId64 " %+14" PRId64 " %+7.2f%%  %s\n", c.before,
                     c.after, c.after - c.before, share(c.after - c.before, before.total()),
                     c.name.c_str());
        ++shown;
    }
}

} // namespace vek::host
