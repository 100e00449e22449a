/*
 * Condenses comparison records into one CompareSummary and renders it as a verdict line, a JSON
 * object or text for people. summarize_comparison counts outcomes and collects B/A ratios in one
 * pass, then hands them to the statistics functions. The renderers read the finished summary and
 * compute no statistics of their own; the JSON and the printed text both take their last line from
 * compare_verdict, so the two agree.
 */
#include "host/compare/compare_summary.hpp"

#include "host/batch/rerun_command.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/summary_accumulator.hpp"
#include "host/core/output_file.hpp"
#include "host/errors/errors.hpp"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

#include <cmath>
#include <fstream>

namespace vek::host {

namespace {

// The empty check has to come first, because the means divide by the number of ratios. Callers see
// an absent summary instead of a meaningless number.
std::optional<RatioSummary> summarize_ratios(std::vector<double> ratios) {
    if (ratios.empty()) {
        return std::nullopt;
    }
    RatioSummary s;
    s.instances = ratios.size();
    s.geometric_mean = geometric_mean(ratios);
    s.interval = bootstrap_geometric_mean(ratios);
    const Spread<double> spread = spread_of(ratios);
    s.median = spread.median;
    s.p90 = spread.p90;
    return s;
}

bool solved(const ResultRecord& r) {
    return r.known_outcome() == Outcome::solved;
}

// Three significant digits, as people read ratios and p-values ("0.83", "1", "1.2e-05").
std::string short_number(double value) {
    char text[32];
    // Large values switch to an exponent: 1234 becomes "1.23e+03". At three digits the text fits
    // the buffer easily.
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string ratio_text(const RatioSummary& r) {
    return "\u00d7" + short_number(r.geometric_mean) + " [" + short_number(r.interval.low) + ", " +
           short_number(r.interval.high) + "]";
}

// An absent summary becomes {"instances": 0} without the other keys, so readers must check the
// count before they look for a mean.
boost::json::object ratio_json(const std::optional<RatioSummary>& r) {
    boost::json::object o;
    if (!r) {
        o["instances"] = 0;
        return o;
    }
    o["instances"] = r->instances;
    o["geometric_mean"] = r->geometric_mean;
    o["interval_low"] = r->interval.low;
    o["interval_high"] = r->interval.high;
    o["median"] = r->median;
    o["p90"] = r->p90;
    return o;
}

} // namespace

CompareSummary summarize_comparison(const std::vector<CompareRecord>& records) {
    CompareSummary s;
    std::vector<double> fuel, wall, cpu;
    // A solver takes precedence over a plug-in path. A record with neither gives an empty name,
    // which lets the loop below try the next record.
    const auto name_of = [](const ResultRecord& r) -> std::string {
        if (r.solver) {
            return "solver " + *r.solver + " (" + r.solver_command.value_or("?") + ")";
        }
        return r.plugin.value_or("");
    };
    // Both parts must be present; user time alone would understate the cost of a run.
    const auto cpu_of = [](const ResultRecord& r) -> std::optional<double> {
        if (!r.user_seconds || !r.system_seconds) {
            return std::nullopt;
        }
        return *r.user_seconds + *r.system_seconds;
    };
    for (const CompareRecord& r : records) {
        // The first name found stands for the whole side; later records are not checked against
        // it.
        if (s.plugin_a.empty()) {
            s.plugin_a = name_of(r.a);
        }
        if (s.plugin_b.empty()) {
            s.plugin_b = name_of(r.b);
        }
        ++s.instances;
        // Differences past the listed limit are still counted, since the renderers derive them as
        // instances minus same_behaviour.
        if (r.same_behaviour()) {
            ++s.same_behaviour;
        } else if (s.first_differing.size() < listed_differences) {
            s.first_differing.push_back(r.identity());
            // Pushed together with the identity, so that equal indices in both lists mean the same
            // instance.
            s.first_differing_rerun.emplace_back(rerun_command(r.a), rerun_command(r.b));
        }
        s.same_signature += r.same_signature ? 1 : 0;
        // An instance counts once even when both sides fail verification.
        s.unverified += (!r.a.verified || !r.b.verified) ? 1 : 0;
        const bool a = solved(r.a);
        const bool b = solved(r.b);
        s.solved_a += a ? 1 : 0;
        s.solved_b += b ? 1 : 0;
        // Discordant pairs: with A solving 3 instances, B solving 4 and 2 of them shared, only_a
        // is 1 and only_b is 2.
        s.only_a += (a && !b) ? 1 : 0;
        s.only_b += (b && !a) ? 1 : 0;
        // Ratios are taken where both sides solved, so a run that ended without a solution does
        // not pass for a fast or slow one.
        if (a && b) {
            // A ratio of zero, from a B side that charged no fuel, has no finite logarithm and
            // would drag the geometric mean to zero.
            if (r.fuel_ratio && *r.fuel_ratio > 0) {
                fuel.push_back(*r.fuel_ratio);
            }
            if (r.a.wall_seconds && r.b.wall_seconds && *r.a.wall_seconds > 0 &&
                *r.b.wall_seconds > 0) {
                // B over A, so 3 seconds against 2 gives 1.5 and values below 1 favour B. The
                // three lists may differ in length, as each measurement is checked separately.
                wall.push_back(*r.b.wall_seconds / *r.a.wall_seconds);
            }
            const std::optional<double> cpu_a = cpu_of(r.a), cpu_b = cpu_of(r.b);
            if (cpu_a && cpu_b && *cpu_a > 0 && *cpu_b > 0) {
                cpu.push_back(*cpu_b / *cpu_a);
            }
        }
    }
    SummaryAccumulator side_a;
    SummaryAccumulator side_b;
    for (const CompareRecord& r : records) {
        // Unlike the ratios, these per-side figures take in all the records, solved or not.
        side_a.add(r.a);
        side_b.add(r.b);
    }
    s.runs_a = side_a.finish().runs;
    s.runs_b = side_b.finish().runs;
    // Needs the final discordant counts, so it follows the loop.
    s.mcnemar_p = mcnemar_exact_p(s.only_a, s.only_b);
    s.fuel = summarize_ratios(std::move(fuel));
    s.wall = summarize_ratios(std::move(wall));
    s.cpu = summarize_ratios(std::move(cpu));
    return s;
}

std::string compare_verdict(const CompareSummary& s) {
    const std::string of = std::to_string(s.instances);
    std::string verdict = "B: ";
    // With no records this reads "same behaviour on 0/0".
    if (s.same_behaviour == s.instances) {
        verdict += "same behaviour on " + of + "/" + of;
    } else {
        verdict +=
            "behaviour differs on " + std::to_string(s.instances - s.same_behaviour) + "/" + of;
    }
    verdict += ", solved " + std::to_string(s.solved_b) + " vs " + std::to_string(s.solved_a);
    // Without discordant pairs p is 1 by definition and says nothing, so it is left out.
    if (s.only_a + s.only_b > 0) {
        verdict += " (McNemar p = " + short_number(s.mcnemar_p) + ")";
    }
    // Fuel comes first, being free of machine noise. CPU time stands in when no instance has a
    // usable fuel ratio, as with an external solver. Wall time is not used here.
    if (s.fuel) {
        verdict += ", fuel " + ratio_text(*s.fuel);
    } else if (s.cpu) {
        verdict += ", CPU time " + ratio_text(*s.cpu) + " (no fuel on both sides)";
    } else {
        verdict += ", fuel: no instance both solved with fuel charged";
    }
    return verdict;
}

boost::json::object compare_summary_json(const CompareSummary& s) {
    boost::json::object o;
    o["plugin_a"] = s.plugin_a;
    o["plugin_b"] = s.plugin_b;
    o["instances"] = s.instances;
    boost::json::array differing, rerun;
    for (const std::string& identity : s.first_differing) {
        differing.emplace_back(identity);
    }
    for (const auto& [a, b] : s.first_differing_rerun) {
        rerun.push_back(boost::json::object{{"a", a}, {"b", b}});
    }
    // The two arrays are moved into the object and must not be used after this.
    o["behaviour"] = {{"same", s.same_behaviour},
                      {"same_signature", s.same_signature},
                      {"first_differing", std::move(differing)},
                      {"first_differing_rerun", std::move(rerun)}};
    o["solved"] = {{"a", s.solved_a},
                   {"b", s.solved_b},
                   {"only_a", s.only_a},
                   {"only_b", s.only_b},
                   {"mcnemar_p", s.mcnemar_p}};
    o["unverified"] = s.unverified;
    o["fuel_ratio"] = ratio_json(s.fuel);
    boost::json::object wall = ratio_json(s.wall);
    // Set even when there are no wall-time ratios, so the key is always present.
    wall["noisy"] = true;
    o["wall_seconds_ratio"] = std::move(wall);
    // An undefined PAR-2 is written as null under its key, whereas ratio_json leaves missing
    // values out.
    const auto par2 = [](const std::optional<double>& a, const std::optional<double>& b) {
        return boost::json::object{{"a", a ? boost::json::value(*a) : boost::json::value(nullptr)},
                                   {"b", b ? boost::json::value(*b) : boost::json::value(nullptr)}};
    };
    o["par2"] = {{"fuel", par2(s.runs_a.par2_fuel, s.runs_b.par2_fuel)},
                 {"cpu_seconds", par2(s.runs_a.par2_cpu_seconds, s.runs_b.par2_cpu_seconds)}};
    o["cpu_seconds_ratio"] = ratio_json(s.cpu);
    o["verdict"] = compare_verdict(s);
    return o;
}

void print_compare_summary(std::FILE* out, const CompareSummary& s) {
    std::fprintf(out, "A  %s\nB  %s\n", s.plugin_a.c_str(), s.plugin_b.c_str());
    std::fprintf(out,
                 "behaviour    identical reports on %zu of %zu instances (same signature on %zu)\n",
                 s.same_behaviour, s.instances, s.same_signature);
    for (std::size_t i = 0; i < s.first_differing.size(); ++i) {
        std::fprintf(out, "             differs: %s\n", s.first_differing[i].c_str());
        // Guards against a summary filled elsewhere with fewer commands than identities.
        if (i < s.first_differing_rerun.size()) {
            std::fprintf(out, "               A: %s\n               B: %s\n",
                         s.first_differing_rerun[i].first.c_str(),
                         s.first_differing_rerun[i].second.c_str());
        }
    }
    std::fprintf(out,
                 "solved       A %zu, B %zu of %zu; only A %zu, only B %zu; exact McNemar p = "
                 "%s\n",
                 s.solved_a, s.solved_b, s.instances, s.only_a, s.only_b,
                 short_number(s.mcnemar_p).c_str());
    // The label is padded to 12 columns to line up with the other rows, and the note is printed
    // whether or not there are ratios.
    const auto ratios = [&](const char* what, const std::optional<RatioSummary>& r,
                            const char* note) {
        if (!r) {
            std::fprintf(out, "%-12s no instance that both solved%s\n", what, note);
            return;
        }
        std::fprintf(out,
                     "%-12s B/A geometric mean %s (95%% bootstrap interval), median %s, 90th "
                     "percentile %s, over %zu instances both solved%s\n",
                     what, ratio_text(*r).c_str(), short_number(r->median).c_str(),
                     short_number(r->p90).c_str(), r->instances, note);
    };
    ratios("fuel", s.fuel, "");
    ratios("wall time", s.wall, " (noisy: machine load varies)");
    const auto par2 = [](const std::optional<double>& v) {
        return v ? short_number(*v) : std::string("\u2014");
    };
    // The closing remark appears when neither side has a PAR-2 in CPU seconds; if one side has it,
    // the other shows a dash.
    std::fprintf(out, "PAR-2        fuel A %s, B %s; CPU seconds A %s, B %s%s\n",
                 par2(s.runs_a.par2_fuel).c_str(), par2(s.runs_b.par2_fuel).c_str(),
                 par2(s.runs_a.par2_cpu_seconds).c_str(), par2(s.runs_b.par2_cpu_seconds).c_str(),
                 s.runs_a.par2_cpu_seconds || s.runs_b.par2_cpu_seconds
                     ? ""
                     : " (no timeout: PAR-2 in CPU seconds not defined)");
    ratios("CPU time", s.cpu, " (user + system of each solve's process tree)");
    if (s.unverified > 0) {
        std::fprintf(out, "unverified   %zu instance(s) have reports that fail verification\n",
                     s.unverified);
    }
    std::fprintf(out, "%s\n", compare_verdict(s).c_str());
}

void write_compare_summary(const std::string& path, const CompareSummary& summary) {
    // Any Error from building or writing the file is rethrown as RunFailure with the advice to
    // rerun added, because the comparisons live in a file of their own and do not depend on this
    // one.
    try {
        write_output_file(path, {"the summary", false, false, {}},
                          boost::json::serialize(compare_summary_json(summary)) + "\n");
    } catch (const Error& e) {
        throw RunFailure(std::string(e.what()) +
                         " (the comparisons are kept; rerun the same command to write it again)");
    }
}

} // namespace vek::host
