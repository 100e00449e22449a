/*
 * Reads a solver's output line by line into a claim, a model and the first breach of the output
 * rules. Reading goes on after a fault, so the claim and the model are filled in as far as
 * possible and the caller decides what the fault means. The exit status comes last, because it
 * either stands in for a missing status line or is compared with the one found. Lines that are
 * neither status nor value lines are skipped.
 */
#include "host/external/solver_output.hpp"

#include <charconv>

namespace vek::host {

namespace {

const char* claim_text(SolverClaim claim) {
    switch (claim) {
    case SolverClaim::satisfiable:
        return "SATISFIABLE";
    case SolverClaim::unsatisfiable:
        return "UNSATISFIABLE";
    case SolverClaim::unknown:
        return "UNKNOWN";
    case SolverClaim::none:
        break;
    }
    return "nothing";
}

// A carriage return is dropped only at the end, which lets output with CRLF line ends be read. The
// result points into the caller's text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

} // namespace

SolverAnswer read_solver_output(std::string_view output, std::optional<int> exit_status,
                                std::uint64_t num_variables) {
    SolverAnswer answer;
    answer.model.assign(num_variables, 2);
    // Keeps the first fault only; later ones are often consequences of it.
    const auto fault = [&](std::string what) {
        if (answer.fault.empty()) {
            answer.fault = std::move(what);
        }
    };
    std::optional<SolverClaim> status;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        if (end == std::string_view::npos) {
            end = output.size();
        }
        const std::string_view line = output.substr(at, end - at);
        at = end + 1;
        // The blank after the s is required, so a line such as "solving" is not taken for a
        // status.
        if (line.size() >= 2 && line[0] == 's' && (line[1] == ' ' || line[1] == '\t')) {
            const std::string_view word = trimmed(line.substr(2));
            const SolverClaim claim = word == "SATISFIABLE"     ? SolverClaim::satisfiable
                                      : word == "UNSATISFIABLE" ? SolverClaim::unsatisfiable
                                      : word == "UNKNOWN"       ? SolverClaim::unknown
                                                                : SolverClaim::none;
            if (claim == SolverClaim::none) {
                fault("its status line \"" + std::string(trimmed(line)).substr(0, 80) +
                      "\" is none of s SATISFIABLE, s UNSATISFIABLE, s UNKNOWN");
            } else if (status && *status != claim) {
                fault(std::string("it printed two status lines, s ") + claim_text(*status) +
                      " and s " + claim_text(claim));
            }
            // The last status line counts. An unreadable one sets the status to none rather than
            // leaving it empty, so the exit status does not take its place below.
            status = claim;
        } else if (line.size() >= 1 && line[0] == 'v' &&
                   (line.size() == 1 || line[1] == ' ' || line[1] == '\t' || line[1] == '\r')) {
            answer.model_lines = true;
            std::string_view rest = line.substr(1);
            while (true) {
                rest = trimmed(rest);
                if (rest.empty()) {
                    break;
                }
                std::size_t space = rest.find_first_of(" \t");
                const std::string_view token = rest.substr(0, space);
                rest = space == std::string_view::npos ? std::string_view() : rest.substr(space);
                long long literal = 0;
                const auto [ptr, ec] =
                    std::from_chars(token.data(), token.data() + token.size(), literal);
                // The whole token has to be a number that fits: 12x stops early, +3 does not
                // parse, and too many digits set ec.
                if (ec != std::errc() || ptr != token.data() + token.size()) {
                    fault("its value line holds \"" + std::string(token).substr(0, 40) +
                          "\", which is not a literal");
                    continue;
                }
                // Tested before the zero below, so a second 0 is a fault as well. The flag lasts
                // across lines, since a model may be spread over several of them.
                if (answer.model_ended) {
                    fault("it printed values after the terminating 0");
                    continue;
                }
                if (literal == 0) {
                    answer.model_ended = true;
                    continue;
                }
                // Negated as unsigned, because the smallest long long has no positive counterpart
                // and negating it as signed would overflow.
                const unsigned long long variable =
                    literal < 0 ? 0ULL - static_cast<unsigned long long>(literal)
                                : static_cast<unsigned long long>(literal);
                // Guards the index below; zero was handled above, so variable - 1 cannot wrap.
                // With 5 variables, -3 writes 0 to model[2], and 6 is refused.
                if (variable > num_variables) {
                    fault("its model names variable " + std::to_string(variable) +
                          ", but the formula has " + std::to_string(num_variables));
                    continue;
                }
                std::uint8_t& value = answer.model[variable - 1];
                const std::uint8_t given = literal > 0 ? 1 : 0;
                // Giving a variable the same value twice is accepted; with two different values
                // the later one is stored and the fault noted.
                if (value != 2 && value != given) {
                    fault("its model gives variable " + std::to_string(variable) + " both values");
                }
                value = given;
            }
        }
    }
    // An absent exit status equals neither number, and any other status, 0 included, makes no
    // claim.
    const std::optional<SolverClaim> by_exit =
        exit_status == 10   ? std::optional(SolverClaim::satisfiable)
        : exit_status == 20 ? std::optional(SolverClaim::unsatisfiable)
                            : std::nullopt;
    // An unknown status line counts as a contradiction too: s UNKNOWN with exit status 10 is a
    // fault.
    if (status && by_exit && *status != *by_exit) {
        fault(std::string("its status line says ") + claim_text(*status) + " but its exit status " +
              std::to_string(*exit_status) + " says " + claim_text(*by_exit));
    }
    answer.claim = status ? *status : by_exit.value_or(SolverClaim::none);
    return answer;
}

} // namespace vek::host
