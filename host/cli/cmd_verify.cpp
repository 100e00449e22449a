// `vek verify INSTANCE SOLUTION`: check a stored Solution text against an instance.
#include "challenges/satisfiability/solution_text.hpp"
#include "host/cli/commands.hpp"
#include "host/readers/competition_model.hpp"
#include "host/readers/instance_io.hpp"

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace vek::host {

namespace {

struct VerifyOptions {
    std::string instance;
    std::string solution;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(path + ": cannot open the file (check the path and permissions)");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// The solution's length, when it is not the instance's variable count; printed as "not
// verified".
int wrong_length(std::uint64_t length, std::uint64_t variables) {
    std::printf("not verified: the solution assigns %llu variables, the instance has %llu\n",
                static_cast<unsigned long long>(length),
                static_cast<unsigned long long>(variables));
    return 1;
}

// Takes the solution file and the instance's variable count; returns the assignment,
// from a Solution text or a model in the competition form (a solver's whole output will
// do: its `s` and `v` lines are read, the rest skipped), or nothing when a Solution
// text declares another length than the instance's (judged before anything is
// inflated: a small text may declare billions of entries).
std::optional<satisfiability::Solution> read_solution(const std::string& path,
                                                      std::uint64_t variables) {
    std::string text = read_file(path);
    if (is_competition_output(text)) {
        const std::vector<std::uint8_t> model = read_competition_model(text, variables, path);
        satisfiability::Solution solution;
        solution.assignment = DynArray<std::uint8_t>::with_capacity(model.size());
        for (const std::uint8_t value : model) {
            solution.assignment.push_back(value);
        }
        return solution;
    }
    // A trailing newline (as editors and `echo` add) is not part of the text form.
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    text.resize(last == std::string::npos ? 0 : last + 1);
    if (const auto declared = satisfiability::declared_solution_length(text);
        declared && *declared != variables) {
        wrong_length(*declared, variables);
        return std::nullopt;
    }
    try {
        return satisfiability::read_solution_text(text);
    } catch (const satisfiability::TextFormError& error) {
        throw InputError(path + ": " + error.what());
    }
}

int run_verify(const VerifyOptions& options) {
    const satisfiability::Challenge challenge = read_instance_file(options.instance);
    const std::optional<satisfiability::Solution> read =
        read_solution(options.solution, challenge.num_variables);
    if (!read) {
        return 1;
    }
    const satisfiability::Solution& solution = *read;
    const std::uint64_t length = solution.assignment.size();
    if (length != challenge.num_variables) {
        return wrong_length(length, challenge.num_variables);
    }
    const std::uint64_t bad =
        satisfiability::first_false_clause(challenge, solution.assignment.data());
    if (bad != challenge.clauses.size()) {
        std::string literals;
        for (satisfiability::Literal lit : challenge.clauses[bad]) {
            literals += (literals.empty() ? "" : " ") + std::to_string(lit);
        }
        std::printf("not verified: clause %llu (%s) is false under the assignment\n",
                    static_cast<unsigned long long>(bad), literals.c_str());
        return 1;
    }
    std::printf("verified: the assignment satisfies all %llu clauses over %llu variables\n",
                static_cast<unsigned long long>(challenge.clauses.size()),
                static_cast<unsigned long long>(challenge.num_variables));
    return 0;
}

} // namespace

void add_verify_command(CLI::App& app) {
    auto options = std::make_shared<VerifyOptions>();
    auto* cmd = app.add_subcommand("verify", "Check a stored solution against an instance "
                                             "(exit 0 verified, 1 not verified, 2 bad input)");
    cmd->add_option("instance", options->instance,
                    "Instance file: DIMACS CNF or JSON, plain or gzip/xz/bzip2/zstd; - for "
                    "standard input")
        ->required();
    cmd->add_option("solution", options->solution,
                    "Solution file: the Base64 Solution text, or a model in v lines (a solver's "
                    "whole s/v output will do)")
        ->required()
        ->check(CLI::ExistingFile);
    cmd->callback([options] { throw Exit{run_verify(*options)}; });
}

} // namespace vek::host
