/*
 * Turns a finished run into a verdict and prints it. summarize_run checks the reports against the
 * instance and hands two flags to summarize_verified, which has classify choose the outcome and
 * takes the exit status and wording from its table entry. The two printers only read that summary:
 * one writes a labelled report for people, the other the line format of SAT competitions, with the
 * model when there is one.
 */
#include "host/core/solve_summary.hpp"

#include "host/core/known_flip_budget.hpp"
#include "host/readers/competition_model.hpp"

#include <string>

namespace vek::host {

namespace {

// A report is one byte per variable, each 0 or 1. This runs before satisfies, so a report of the
// wrong length or with other values is never evaluated against the clauses.
bool well_formed(const std::vector<std::uint8_t>& report, std::uint64_t num_variables) {
    if (report.size() != num_variables) {
        return false;
    }
    for (std::uint8_t b : report) {
        if (b > 1) {
            return false;
        }
    }
    return true;
}

// Gives "1 clause", but "0 clauses" and "3 clauses".
std::string plural(std::size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

} // namespace

// For callers that already know both flags; it does no checking of its own.
SolveSummary summarize_verified(const RunResult& result, bool solved, bool all_verified) {
    SolveSummary s;
    s.solved = solved;
    s.all_verified = all_verified;
    s.outcome = classify(result.end, result.error.has_value(), solved && all_verified);
    const OutcomeMeaning& meaning = meaning_of(s.outcome);
    s.exit_status = meaning.exit_status;
    // What the supervisor said about a run that did not end by itself (a crash, a
    // timeout, a plug-in that did not load) is more specific than the outcome's detail.
    const bool ended_abnormally =
        result.end != ChildEnd::completed && result.end != ChildEnd::fuel_exhausted;
    // Comes first because the table's wording for not_solved would hide that a report was wrong.
    // Other outcomes keep their own verdict, and the reports line still says that not all were
    // verified.
    if (s.outcome == Outcome::not_solved && !all_verified) {
        s.verdict = "WRONG: the plug-in reported an assignment that fails verification";
    } else if (ended_abnormally && !result.message.empty()) {
        s.verdict = std::string(meaning.verdict) + ": " + result.message;
    } else {
        s.verdict = std::string(meaning.verdict) + ": " + meaning.detail;
    }
    return s;
}

SolveSummary summarize_run(const satisfiability::Challenge& challenge, const RunResult& result) {
    bool all_verified = true;
    for (std::size_t i = 0; i < result.reports.size(); ++i) {
        const auto& r = result.reports[i];
        // The first report needs only the right form; each later one must also satisfy every
        // clause. A run whose single report is well formed but leaves a clause unsatisfied
        // therefore has all_verified true and solved false.
        const bool ok = well_formed(r, challenge.num_variables) &&
                        (i == 0 || satisfiability::satisfies(challenge, r.data(), r.size()));
        all_verified = all_verified && ok;
    }
    // A plug-in that returned an error has failed, whatever it reported before: nothing
    // of that run is taken as a solution.
    bool solved = false;
    // The last report is tested on its own because it may also be the first, which the loop does
    // not test against the clauses. With no reports, solved stays false while all_verified stays
    // true.
    if (!result.reports.empty() && !result.error) {
        const auto& last = result.reports.back();
        solved = well_formed(last, challenge.num_variables) &&
                 satisfiability::satisfies(challenge, last.data(), last.size());
    }
    return summarize_verified(result, solved, all_verified);
}

void print_summary(std::FILE* out, const std::string& instance_name, const std::string& plugin,
                   const satisfiability::Challenge& challenge, const RunResult& result,
                   const SolveSummary& summary, const CommandTime& command) {
    std::fprintf(out, "instance    %s: %s, %s\n", instance_name.c_str(),
                 plural(challenge.num_variables, "variable").c_str(),
                 plural(challenge.clauses.size(), "clause").c_str());
    std::fprintf(out, "plug-in     %s\n", plugin.c_str());
    // No value means that no budget is known for this plug-in and size, and the line is left out;
    // a known budget of 0 is a different case and gets an explanation.
    if (const auto flips =
            known_flip_budget(plugin, challenge.num_variables, challenge.clauses.size())) {
        if (*flips == 0) {
            std::fprintf(out,
                         "flip budget 0: %s; the solve takes no step and ends unsolved, whatever "
                         "the instance (the budget falls as the variables and the density grow)\n",
                         zero_flip_budget_note);
        } else {
            std::fprintf(out, "flip budget %llu search steps at most\n",
                         static_cast<unsigned long long>(*flips));
        }
    }
    std::fprintf(out, "verdict     %s\n", summary.verdict.c_str());
    std::fprintf(out, "reports     %s, %s\n", plural(result.reports.size(), "report").c_str(),
                 summary.all_verified ? "all verified" : "NOT all verified");
    if (result.error) {
        std::fprintf(out, "error       %s\n", result.error->c_str());
    }
    // Counters are preferred when the run has them. Otherwise, a run that ended by exhausting its
    // fuel can still show the budget and signature that the result holds separately, each only if
    // present.
    if (result.counters) {
        const RunCounters& c = *result.counters;
        // Only the fuel line depends on this value; signature and memory are printed either way.
        if (const std::optional<std::int64_t> used = fuel_used(c)) {
            std::fprintf(out, "fuel        %lld used of a budget of %lld\n",
                         static_cast<long long>(*used), static_cast<long long>(c.fuel_budget));
        }
        std::fprintf(out, "signature   %llu\n",
                     static_cast<unsigned long long>(c.runtime_signature));
        std::fprintf(out, "memory      peak %lld B, total %lld B, current %lld B\n",
                     static_cast<long long>(c.max_memory_usage),
                     static_cast<long long>(c.total_memory_usage),
                     static_cast<long long>(c.curr_memory_usage));
    } else if (result.end == ChildEnd::fuel_exhausted) {
        if (result.fuel_budget) {
            std::fprintf(out, "fuel        all of a budget of %lld used\n",
                         static_cast<long long>(*result.fuel_budget));
        }
        if (result.exhaustion_signature) {
            std::fprintf(out, "signature   %llu (printed at exhaustion)\n",
                         static_cast<unsigned long long>(*result.exhaustion_signature));
        }
    }
    std::fprintf(out, "wall time   %.3f s\n", result.wall_seconds);
    std::fprintf(out, "command     %.3f s wall, %.3f s CPU (reading, child, verification)\n",
                 command.wall_seconds, command.cpu_seconds);
}

// Lines starting with "c" are comments to a competition checker, "s" gives the status and "v"
// lines carry the model.
void print_competition(std::FILE* out, const satisfiability::Challenge& challenge,
                       const RunResult& result, const SolveSummary& summary,
                       const CommandTime& command) {
    std::fprintf(out, "c vek: %s, %s\n", plural(challenge.num_variables, "variable").c_str(),
                 plural(challenge.clauses.size(), "clause").c_str());
    std::fprintf(out, "c %s\n", summary.verdict.c_str());
    if (result.counters) {
        // Unlike print_summary, which drops the fuel line when the use is unknown, this prints 0
        // in its place.
        std::fprintf(out, "c fuel used %lld, signature %llu, peak memory %lld B\n",
                     static_cast<long long>(fuel_used(*result.counters).value_or(0)),
                     static_cast<unsigned long long>(result.counters->runtime_signature),
                     static_cast<long long>(result.counters->max_memory_usage));
    }
    std::fprintf(out, "c wall time %.3f s\n", result.wall_seconds);
    std::fprintf(out, "c command time %.3f s wall, %.3f s CPU\n", command.wall_seconds,
                 command.cpu_seconds);
    // Both flags are required, so a satisfying last report after a bad earlier one still gives
    // UNKNOWN. No model follows, and unsatisfiability is never claimed.
    if (!summary.solved || !summary.all_verified) {
        std::fputs("s UNKNOWN\n", out);
        return;
    }
    std::fputs("s SATISFIABLE\n", out);
    // Solved guarantees a last report here, provided the summary was made from this result.
    const auto& model = result.reports.back();
    std::fputs(model_v_lines(model.data(), model.size()).c_str(), out);
}

} // namespace vek::host
