#include "host/batch/rerun_command.hpp"
#include "challenges/satisfiability/seeds.hpp"

#include "host/batch/number_text.hpp"
#include "host/batch/plan.hpp"
#include "host/core/shell_words.hpp"
#include "host/readers/instance_io.hpp"

#include <algorithm>
#include <cassert>
#include <exception>
#include <map>
#include <optional>
#include <set>

namespace vek::host {

namespace {

// The option with its value as one or two words: the value goes after '=' when the
// option parser could take it for an option of its own (it starts with '-') or for no
// value at all (it is empty).
void add_option(std::vector<std::string>& words, const std::string& option,
                const std::string& value) {
    if (value.empty() || value.front() == '-') {
        words.push_back(option + "=" + value);
    } else {
        words.insert(words.end(), {option, value});
    }
}

// The index of a seed as records hold it, when it is the seed of one.
std::optional<std::uint64_t> index_of_hex(const std::string& hex) {
    try {
        return satisfiability::index_of_seed(parse_seed(hex));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<std::string> settings_arguments(const ResultRecord& r,
                                            DefaultMemoryLimit default_limit) {
    std::vector<std::string> words;
    if (r.plugin) {
        add_option(words, "--plugin", *r.plugin);
    }
    if (r.solver && r.solver_command) {
        add_option(words, "--solver", *r.solver + "=" + *r.solver_command);
        if (r.solver_shell.value_or(false)) {
            words.push_back("--shell");
        }
    }
    if (r.fuel_budget) {
        add_option(words, "--fuel", std::to_string(*r.fuel_budget));
    }
    if (r.hyperparameters && *r.hyperparameters) {
        add_option(words, "--hyperparameters", **r.hyperparameters);
    }
    if (r.timeout_seconds && *r.timeout_seconds) {
        add_option(words, "--timeout", shortest_text(**r.timeout_seconds));
    }
    if (r.memory_limit_bytes) {
        const bool by_default = r.memory_limit_default.value_or(false);
        if (by_default && default_limit == DefaultMemoryLimit::left_out) {
            // The default again, whatever it comes to (none in some builds).
        } else if (!*r.memory_limit_bytes) {
            add_option(words, "--memory-limit", "none");
        } else {
            add_option(words, "--memory-limit", std::to_string(**r.memory_limit_bytes));
        }
    }
    return words;
}

std::vector<std::string> rerun_words(const ResultRecord& r) {
    // vek solve runs plug-ins only; an external solver's one instance is a batch of one.
    std::vector<std::string> words = {"vek", r.solver ? "batch" : "solve"};
    const std::vector<std::string> settings =
        settings_arguments(r, DefaultMemoryLimit::as_recorded);
    words.insert(words.end(), settings.begin(), settings.end());
    if (r.file) {
        if (r.seed_given.value_or(false) && r.seed) {
            // A seed of bytes 0..7 alone reads back from its decimal number as well.
            const auto index = index_of_hex(*r.seed);
            add_option(words, r.solver ? "--seeds" : "--seed",
                       index ? std::to_string(*index) : *r.seed);
        }
        if (r.file->size() > 1 && r.file->front() == '-') {
            words.push_back("--"); // a file name, not an option ("-" alone is standard input)
        }
        words.push_back(*r.file);
    } else {
        // A generated instance's seed is its index (see seed_of_index).
        const std::string seed = r.index ? std::to_string(*r.index) : r.seed.value_or("?");
        words.insert(words.end(), {r.solver ? "--seeds" : "--seed", seed});
        if (r.variables) {
            words.insert(words.end(), {"--variables", std::to_string(*r.variables)});
        }
        if (r.density) {
            words.insert(words.end(), {"--density", std::to_string(*r.density)});
        }
    }
    return words;
}

std::string rerun_command(const ResultRecord& r) {
    return shell_line(rerun_words(r));
}

std::string seeds_argument(const std::vector<std::string>& seeds) {
    std::vector<std::string> once;
    std::set<std::string> seen;
    for (const std::string& s : seeds) {
        if (seen.insert(s).second) {
            once.push_back(s);
        }
    }
    std::vector<std::uint64_t> indices;
    for (const std::string& s : once) {
        if (const auto index = index_of_hex(s)) {
            indices.push_back(*index);
        }
    }
    if (!once.empty() && indices.size() == once.size()) {
        std::sort(indices.begin(), indices.end());
        if (indices.back() - indices.front() == indices.size() - 1) {
            // Distinct and as many as the span: every index from the first to the last.
            return indices.size() == 1
                       ? std::to_string(indices.front())
                       : std::to_string(indices.front()) + ".." + std::to_string(indices.back());
        }
    }
    std::string list;
    for (const std::string& s : once) {
        const auto index = index_of_hex(s);
        list += (list.empty() ? "" : ",") + (index ? std::to_string(*index) : s);
    }
    return list;
}

std::vector<std::vector<std::string>>
batch_instance_arguments(const std::vector<const ResultRecord*>& family) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> generated_seeds;
    const ResultRecord* generated = nullptr;
    std::vector<std::string> own_seed_files;
    std::set<std::string> own_seed_seen;
    // The files under chosen seeds: each file's seeds, in first-seen order of the files.
    std::vector<std::string> seeded_files;
    std::map<std::string, std::vector<std::string>> seeds_of_file;
    for (const ResultRecord* r : family) {
        assert(r != nullptr);
        if (!r->file) {
            if (r->index) {
                generated_seeds.push_back(
                    satisfiability::seed_hex(satisfiability::seed_of_index(*r->index)));
            } else if (r->seed) {
                generated_seeds.push_back(*r->seed);
            }
            generated = generated == nullptr ? r : generated;
        } else if (r->seed_given.value_or(false) && r->seed) {
            auto [it, fresh] = seeds_of_file.try_emplace(*r->file);
            if (fresh) {
                seeded_files.push_back(*r->file);
            }
            it->second.push_back(*r->seed);
        } else if (own_seed_seen.insert(*r->file).second) {
            own_seed_files.push_back(*r->file);
        }
    }
    if (generated != nullptr) {
        lines.push_back({"--seeds", seeds_argument(generated_seeds), "--variables",
                         std::to_string(generated->variables.value_or(0)), "--density",
                         std::to_string(generated->density.value_or(0))});
    }
    const auto add_files = [&](std::vector<std::string> words,
                               const std::vector<std::string>& files) {
        for (const std::string& f : files) {
            if (f.size() > 1 && f.front() == '-') {
                words.push_back("--"); // every word after it a file
                break;
            }
        }
        words.insert(words.end(), files.begin(), files.end());
        lines.push_back(std::move(words));
    };
    if (!own_seed_files.empty()) {
        add_files({}, own_seed_files);
    }
    // Files run under the same seeds share one line, in the order their first file came.
    std::vector<std::string> seed_sets;
    std::map<std::string, std::vector<std::string>> files_of_seeds;
    for (const std::string& f : seeded_files) {
        const std::string seeds = seeds_argument(seeds_of_file.at(f));
        auto [it, fresh] = files_of_seeds.try_emplace(seeds);
        if (fresh) {
            seed_sets.push_back(seeds);
        }
        it->second.push_back(f);
    }
    for (const std::string& seeds : seed_sets) {
        add_files({"--seeds", seeds}, files_of_seeds.at(seeds));
    }
    return lines;
}

} // namespace vek::host
