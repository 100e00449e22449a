/*
 * Builds the HTML pages of vek report as text. The full page splits the inputs into sides once and
 * uses them for the provenance table, the summary tables and the data block; the plots and the
 * instance table are left as empty elements that the embedded script fills from that data. The
 * page of profiles alone has no script and shares just the flame graph section. Names, paths and
 * record values placed in the markup go through html_escape, while flame graphs, style and script
 * go in as they are. Apart from the data block, the parts are built as strings and joined in page
 * order.
 */
#include "host/report/report_page.hpp"

#include "host/plot/plot_style.hpp"

#include "host/batch/instance_family.hpp"
#include "host/batch/number_text.hpp"
#include "host/batch/rerun_command.hpp"
#include "host/batch/results_summary.hpp"
#include "host/batch/summary_accumulator.hpp"
#include "host/core/shell_words.hpp"
#include "host/report/html_text.hpp"
#include "host/report/report_assets.hpp"
#include "host/report/report_data.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <ostream>
#include <set>

namespace vek::host {

namespace {

// Takes 0 as unknown, the value ReportInputs::newest starts with. The result does not depend on
// the machine's time zone: 86400 gives "1970-01-02 00:00:00 UTC".
std::string utc_time(std::time_t t) {
    if (t == 0) {
        return "unknown";
    }
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

// The set has already dropped repeats and sorted the values, so thousands of records from one
// machine give a single entry; "a" and "b" give "a; b". The text in none stands for an empty set.
std::string joined(const std::set<std::string>& values, const std::string& none) {
    if (values.empty()) {
        return none;
    }
    std::string out;
    for (const std::string& v : values) {
        out += (out.empty() ? "" : "; ") + v;
    }
    return out;
}

// The `vek summarize --format json` text of some records, parsed.
boost::json::value summary_json(const std::vector<FamilySummary>& summaries) {
    // print_results_summary writes to a FILE, so a stream in memory catches its text; this way the
    // page shows the same values as the command.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    if (out == nullptr) {
        throw std::bad_alloc();
    }
    print_results_summary(out, summaries, SummaryFormat::json);
    // buffer and size are settled only by a flush or a close, so the stream must be closed before
    // they are read. The buffer then belongs to this function, which copies it and frees it.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return boost::json::parse(text);
}

// A summary value for people: text as it is, fractions and times to four significant
// digits (the exact values are in vek summarize --format json).
std::string cell(const boost::json::value& v) {
    // Strings come first because serialize() below would put them in quotes.
    if (v.is_string()) {
        return html_escape(v.as_string());
    }
    if (v.is_double()) {
        char text[32];
        // 0.123456 becomes 0.1235 and 1234567.0 becomes 1.235e+06. The result holds no character
        // that needs escaping.
        std::snprintf(text, sizeof text, "%.4g", v.as_double());
        return text;
    }
    // Integers land here and keep all their digits; so do booleans, nulls and nested values, as
    // their JSON text.
    return html_escape(boost::json::serialize(v));
}

// One table per side: a row per summary key, a column per family.
std::string summary_tables(const std::vector<ReportSide>& sides) {
    std::string html;
    for (const ReportSide& side : sides) {
        // Made anew for each side, so that the same family run by A and by B is not added up into
        // one column.
        FamilySummaries by_family;
        for (const ResultRecord& r : side.records) {
            by_family.add(r);
        }
        const std::vector<FamilySummary> summaries = by_family.finish();
        const boost::json::array families = summary_json(summaries).as_array();
        // Families may hold different keys, so the rows are the union of them in the order first
        // met: a family with a and b and one with a and c give the rows a, b, c. The set finds
        // repeats; the vector keeps the order.
        std::vector<std::string> keys;
        std::set<std::string> seen;
        for (const boost::json::value& f : families) {
            for (const auto& kv : f.as_object()) {
                if (seen.insert(std::string(kv.key())).second) {
                    keys.emplace_back(kv.key());
                }
            }
        }
        // An unnamed side gets no heading.
        if (!side.name.empty()) {
            html += "<h3>Plug-in " + html_escape(side.name) + "</h3>\n";
        }
        html += "<div class=\"wide\"><table class=\"summary\"><thead><tr><th></th>";
        std::vector<InstanceFamily> shown;
        // describe_family takes the whole list of families beside the one it describes, so the
        // list must be complete before the first heading is made.
        for (const FamilySummary& f : summaries) {
            shown.push_back(f.family);
        }
        // The headings follow summaries and the cells below follow families. The columns line up
        // only while the JSON has one element per summary, in the same order.
        for (const FamilySummary& f : summaries) {
            html += "<th>" + html_escape(describe_family(f.family, shown)) + "</th>";
        }
        html += "</tr></thead><tbody>\n";
        for (const std::string& key : keys) {
            html += "<tr><th>" + html_escape(key) + "</th>";
            for (const boost::json::value& f : families) {
                // A family without this key still gets an empty cell; leaving it out would shift
                // the later columns to the left.
                const boost::json::value* v = f.as_object().if_contains(key);
                html += "<td>" + (v == nullptr ? std::string() : cell(*v)) + "</td>";
            }
            html += "</tr>\n";
        }
        html += "</tbody></table></div>\n";
    }
    return html;
}

// A comparison's vek compare command, rebuilt from its first line and the instances.
std::string compare_command(const ReportInputs& inputs) {
    // front() needs at least one comparison; producing_commands calls this only when
    // is_comparison() holds.
    const CompareRecord& first = inputs.comparisons.front();
    std::vector<std::string> w = {"vek", "compare", first.a.plugin.value_or("PLUGIN-A"),
                                  first.b.plugin.value_or("PLUGIN-B")};
    std::vector<std::string> seeds;
    std::vector<std::string> files;
    std::set<std::string> listed; // each file once, however many lines name it
    for (const CompareRecord& c : inputs.comparisons) {
        // The instances are read from side a of each line. A line with an index adds its seed,
        // without a check for repeats; otherwise its file is added the first time it is met.
        if (c.a.index) {
            seeds.push_back(c.a.seed.value_or(""));
        } else if (c.a.file && listed.insert(*c.a.file).second) {
            files.push_back(*c.a.file);
        }
    }
    // The size options belong to generated instances, so they are left out together with the seeds
    // when the comparison ran on files alone. Their values come from the first line.
    if (!seeds.empty()) {
        w.insert(w.end(), {"--seeds", seeds_argument(seeds)});
        if (first.a.variables && first.a.density) {
            w.insert(w.end(), {"--variables", std::to_string(*first.a.variables), "--density",
                               std::to_string(*first.a.density)});
        }
    }
    // The first pair fixes the element type, and the braces for side b are converted to it. The
    // letter completes the option name, as in --hyperparameters-a.
    for (const auto& [side, record] : {std::pair("a", &first.a), {"b", &first.b}}) {
        // Two levels of optional: the outer one says whether the record holds the setting, the
        // inner one whether it had a value. The option is written only when both do, which is why
        // the value below is reached by two dereferences.
        if (record->hyperparameters && *record->hyperparameters) {
            w.insert(w.end(),
                     {std::string("--hyperparameters-") + side, **record->hyperparameters});
        }
    }
    // One timeout stands for both sides and is read from a. Not recorded and no limit both leave
    // the option out.
    if (first.a.timeout_seconds && *first.a.timeout_seconds) {
        w.insert(w.end(), {"--timeout", shortest_text(**first.a.timeout_seconds)});
    }
    // The fuel budgets are written side by side as two options, since A and B may have run with
    // different ones. A budget of 0 is still written, because the test is for presence.
    if (first.a.fuel_budget) {
        w.insert(w.end(), {"--fuel-a", std::to_string(*first.a.fuel_budget)});
    }
    if (first.b.fuel_budget) {
        w.insert(w.end(), {"--fuel-b", std::to_string(*first.b.fuel_budget)});
    }
    w.insert(w.end(), files.begin(), files.end());
    // A comparison is accepted only as the sole input, so the first path is its folder.
    w.insert(w.end(), {"--out", inputs.paths.front()});
    return shell_line(w);
}

// The command that produced the results: a submit folder's batch as its job holds it;
// otherwise rebuilt from the records, one line per family.
std::vector<std::string> producing_commands(const ReportInputs& inputs,
                                            const std::vector<ReportSide>& sides) {
    // The job is asked first because it holds the batch arguments themselves, so nothing has to be
    // worked out from records. The letter i is written literally: a job of 8 tasks shows "--shard
    // i/8", one pattern for the tasks. The remark in parentheses is added after shell_line so that
    // it is not treated as words of the command.
    if (inputs.job) {
        std::vector<std::string> words = {"vek", "batch", "--shard",
                                          "i/" + std::to_string(inputs.job->tasks)};
        const std::vector<std::string> rest = batch_arguments(inputs.job->batch);
        words.insert(words.end(), rest.begin(), rest.end());
        return {shell_line(words) + "   (task i of the vek submit job in " + inputs.job->dir + ")"};
    }
    if (inputs.is_comparison()) {
        return {compare_command(inputs)};
    }
    // One line per family and kind of instance list (see batch_instance_arguments), with
    // the family's settings as its first record holds them.
    std::vector<std::string> lines;
    for (const ReportSide& side : sides) {
        // Holds pointers into side.records, which stay valid because sides is const here and
        // outlives the map. The map orders the families; within one, the records keep their order.
        std::map<InstanceFamily, std::vector<const ResultRecord*>> families;
        for (const ResultRecord& r : side.records) {
            families[family_of(r)].push_back(&r);
        }
        for (const auto& [f, records] : families) {
            std::vector<std::string> common = {"vek", "batch"};
            // front() is sound because a family enters the map only together with its first
            // record.
            const std::vector<std::string> settings =
                settings_arguments(*records.front(), DefaultMemoryLimit::left_out);
            common.insert(common.end(), settings.begin(), settings.end());
            for (const std::vector<std::string>& instances : batch_instance_arguments(records)) {
                // Starts from a fresh copy of the shared words, so that one instance list does not
                // run on into the next command.
                std::vector<std::string> w = common;
                w.insert(w.end(), instances.begin(), instances.end());
                lines.push_back(shell_line(w));
            }
        }
    }
    return lines;
}

// Works in two steps: one pass over the records collects the distinct values of each property in
// sets, then the rows are written from the sets. A row therefore lists what occurred, not which
// record had which value. Values missing from a record enter as "not recorded", so a mix of
// complete and incomplete records shows both.
std::string header(const ReportInputs& inputs, const std::vector<ReportSide>& sides,
                   const ReportContext& context) {
    std::set<std::string> versions, plugins, budgets, timeouts, machines;
    std::vector<std::set<InstanceFamily>> side_families(sides.size());
    for (std::size_t s = 0; s < sides.size(); ++s) {
        for (const ResultRecord& r : sides[s].records) {
            versions.insert(r.vek_version.value_or("not recorded"));
            if (r.solver) {
                // An external solver: its command and program, and its version line.
                plugins.insert("solver " + *r.solver + ": " + r.solver_command.value_or("?") +
                               (r.solver_shell.value_or(false) ? " (through /bin/sh)" : "") +
                               ", program " + r.solver_path.value_or("not recorded") +
                               " (SHA-256 " + r.solver_sha256.value_or("not recorded") + ")" +
                               (r.solver_version ? ", version " + *r.solver_version : ""));
            } else {
                plugins.insert(r.plugin.value_or("not recorded") + " (SHA-256 " +
                               r.plugin_sha256.value_or("not recorded") + ")");
            }
            // Kept apart per side, because describe_family below is given the families of that
            // side alone.
            side_families[s].insert(family_of(r));
            // The test is for presence, so a budget of 0 prints as "0". Without one, a solver
            // record says that fuel does not apply and a plug-in record says that it was not
            // recorded.
            budgets.insert(r.fuel_budget ? std::to_string(*r.fuel_budget)
                           : r.solver    ? "none (an external solver has no fuel)"
                                         : "not recorded");
            // The outer optional is empty when the record lacks the field, the inner one when the
            // run had no limit; the page words the two differently.
            timeouts.insert(!r.timeout_seconds ? std::string("not recorded")
                            : !*r.timeout_seconds
                                ? std::string("none")
                                : shortest_text(**r.timeout_seconds) + " s per solve");
            // The whole description is one string, so a host whose kernel changed between runs
            // appears twice, once for each kernel.
            machines.insert(r.host ? *r.host + ": " + r.cpu_model.value_or("unknown CPU") + ", " +
                                         (r.cpus ? std::to_string(*r.cpus) : "?") +
                                         " CPUs, kernel " + r.kernel.value_or("unknown")
                                   : std::string("not recorded"));
        }
    }
    std::set<std::string> families;
    for (std::size_t s = 0; s < sides.size(); ++s) {
        const std::vector<InstanceFamily> shown(side_families[s].begin(), side_families[s].end());
        for (const InstanceFamily& f : shown) {
            // The side's name in front keeps a family that both plug-ins ran as two entries;
            // without it the set would merge them when their descriptions agree.
            families.insert((sides[s].name.empty() ? "" : sides[s].name + ": ") +
                            describe_family(f, shown));
        }
    }
    std::string timeout = joined(timeouts, "none");
    std::string machine =
        joined(machines, "none") + "; this report was written on " + context.machine;
    // The job knows the timeout that its records may lack. One record without it is enough for the
    // job's value to replace the joined text.
    if (inputs.job && timeouts.count("not recorded") != 0) {
        timeout = inputs.job->batch.timeout + " s per solve (0: none)";
    }
    // Escapes both arguments, so callers must pass plain text: escaped text would be escaped
    // twice, and markup would show as characters.
    const auto row = [](const std::string& key, const std::string& value) {
        return "<tr><th>" + html_escape(key) + "</th><td>" + html_escape(value) + "</td></tr>\n";
    };
    std::string html = "<table class=\"header\">\n";
    // Passing the paths through a set sorts them and drops a path given twice, unlike the page
    // title, which keeps them as given.
    html +=
        row("inputs", joined(std::set<std::string>(inputs.paths.begin(), inputs.paths.end()), ""));
    html += row("vek", joined(versions, "no records"));
    html += row("plug-in", joined(plugins, "no records"));
    html += row("instance families", joined(families, "none"));
    if (inputs.results.duplicates > 0) {
        html += row("duplicates", std::to_string(inputs.results.duplicates) +
                                      " records of an instance under the same settings (shards "
                                      "that overlap, a run repeated), each counted once");
    }
    html += row("fuel budget", joined(budgets, "none"));
    html += row("timeout", timeout);
    html += row("machine", machine);
    // The first date comes from the files read and the second from this run, so a report on old
    // results shows both; utc_time words a missing one as unknown.
    html += row("date", "results last written " + utc_time(inputs.newest) + "; report written " +
                            utc_time(context.written));
    // Written by hand rather than with row(), which would escape the elements inside this cell.
    html += "<tr><th>command</th><td>";
    // With a job the command comes from the job itself, so the remark about rebuilding would not
    // hold.
    if (!inputs.job) {
        html += "<div class=\"note\">rebuilt from the records: their instances and every "
                "setting they hold (--jobs and --out are left out)</div>";
    }
    for (const std::string& c : producing_commands(inputs, sides)) {
        html += "<code class=\"command\">" + html_escape(c) + "</code>";
    }
    html += "</td></tr>\n";
    html += row("report", context.report_command);
    html += "</table>\n";
    return html;
}

// The SVG is markup and goes in unescaped, so the caller must supply a well-formed element; the
// figure's name is plain text and is escaped.
std::string profile_section(const std::vector<ProfileFigure>& profiles) {
    std::string html = "<h2>Profile</h2>\n<p class=\"note\">Where the fuel went (vek profile "
                       "--folded): each frame is as wide as the fuel spent in it and in what it "
                       "called, its callers below it; hover a frame for its fuel.</p>\n";
    for (const ProfileFigure& figure : profiles) {
        html += "<figure class=\"profile\"><figcaption>" + html_escape(figure.name) +
                "</figcaption>\n" + figure.svg + "</figure>\n";
    }
    return html;
}

} // namespace

// Returns the page as one string, which suits a few figures; there are no records here to stream.
// The title joins the names, so figures a and b give "vek report: a, b".
std::string profile_page(const ReportContext& context, const std::vector<ProfileFigure>& profiles) {
    std::string title = "vek report: ";
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        title += (i == 0 ? "" : ", ") + profiles[i].name;
    }
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    // This page has no script, so its policy allows none: default-src 'none' covers whatever is
    // not listed. Inline styles must stay allowed for the style element.
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'\">\n";
    html += "<title>" + html_escape(title) + "</title>\n<style>" + report_style + "</style>\n";
    html += "</head><body>\n<h1>" + html_escape(title) + "</h1>\n";
    // A short form of the provenance table: without records there are no versions, plug-ins or
    // budgets to show. Its values are escaped here one by one because row() is local to header().
    html += "<h2>Provenance</h2>\n<table class=\"header\">\n<tr><th>machine</th><td>" +
            html_escape(context.machine) + "</td></tr>\n<tr><th>date</th><td>report written " +
            utc_time(context.written) + "</td></tr>\n<tr><th>report</th><td>" +
            html_escape(context.report_command) + "</td></tr>\n</table>\n";
    html += profile_section(profiles);
    html += "</body></html>\n";
    return html;
}

// Writes in three steps whose order the page depends on: the markup up to the opening of the data
// block, the data straight to the stream, then the script. The part that grows with the number of
// records is thus not gathered in a string here.
std::size_t write_report_page(std::ostream& out, const ReportInputs& inputs,
                              const ReportContext& context,
                              const std::vector<ProfileFigure>& profiles) {
    // Worked out once and passed on, so that the header, the summary tables and the data block
    // agree on the sides and their order.
    const std::vector<ReportSide> sides = report_sides(inputs);
    std::string title = "vek report: ";
    for (std::size_t i = 0; i < inputs.paths.size(); ++i) {
        title += (i == 0 ? "" : ", ") + inputs.paths[i];
    }
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
    // Nothing from elsewhere: no request leaves the page, whatever a record holds.
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; script-src 'unsafe-inline'; img-src data:\">\n";
    html += "<title>" + html_escape(title) + "</title>\n<style>" + report_style + "</style>\n";
    html += "</head><body>\n<h1>" + html_escape(title) + "</h1>\n";
    // Set only when a compare folder was read; other inputs have no verdict line.
    if (inputs.verdict) {
        html += "<p id=\"verdict\" class=\"verdict\">" + html_escape(*inputs.verdict) + "</p>\n";
    }
    html += "<h2>Provenance</h2>\n" + header(inputs, sides, context);
    html += "<h2>Summary</h2>\n" + summary_tables(sides);
    // The script looks up log-axes by its id and reads its state when it draws, so a changed id
    // stops it. The box starts checked, hence the first drawing uses logarithmic axes where a plot
    // allows them.
    html += "<h2>Plots</h2>\n<p class=\"controls\"><label><input type=\"checkbox\" "
            "id=\"log-axes\" checked> logarithmic axes</label> <span class=\"note\">hover a "
            "point for its instance; hollow points are censored (not solved: their fuel is a "
            "lower bound)</span></p>\n";
    // The figures' look: the same table the gnuplot pictures are drawn with.
    html += "<div id=\"plots\" data-styles=\"" + html_escape(series_styles_json()) +
            "\" data-font=\"" + html_escape(plot_font_css) + "\"></div>\n";
    // These elements are empty on purpose: the script finds them by id and fills in the filter and
    // page buttons, the row count and the table. The ids must match those in report_script.
    html += "<h2>Instances</h2>\n<div id=\"table-controls\"></div>\n<div "
            "id=\"table-note\" class=\"note\"></div>\n<table id=\"instances\"></table>\n";
    if (!profiles.empty()) {
        html += profile_section(profiles);
    }
    html += "<noscript>The plots and the instance table need JavaScript.</noscript>\n";
    // The type keeps the browser from running this block; the script reads it as text and parses
    // it. Entities are not decoded inside a script element, so html_escape would not suit this
    // content.
    html += "<script type=\"application/json\" id=\"report-data\">";
    // Must reach the stream before write_report_data does, because that function writes to the
    // same stream directly.
    out << html;
    // Taken before html is reused for the tail. The result is the sum of three parts: 5000 bytes
    // of markup, 20000 of data and 30000 of tail give 55000.
    std::size_t written = html.size();
    written += write_report_data(out, sides);
    // Closes the data block and only then opens the script. The script runs as soon as it is
    // parsed and looks up the data and the containers by id, so it has to come after them.
    html = "</script>\n<script>";
    html += report_script;
    html += "</script>\n</body></html>\n";
    out << html;
    return written + html.size();
}

} // namespace vek::host
