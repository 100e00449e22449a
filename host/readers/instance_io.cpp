#include "host/readers/instance_io.hpp"

#include "challenges/satisfiability/challenge_json.hpp"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

namespace vek::host {

using satisfiability::Challenge;
using satisfiability::Clause;
using satisfiability::Literal;
using satisfiability::Seed;

namespace {

[[noreturn]] void bad_line(const std::string& source, std::uint64_t line, const std::string& why) {
    throw InputError(source + ":" + std::to_string(line) + ": " + why);
}

bool parse_u64(std::string_view text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool parse_hex_seed(std::string_view text, Seed& seed) {
    try {
        seed = satisfiability::seed_from_hex(text);
        return true;
    } catch (const satisfiability::TextFormError&) {
        return false;
    }
}

} // namespace

std::string seed_to_hex(const Seed& seed) {
    return satisfiability::seed_hex(seed);
}

Seed parse_seed(const std::string& text) {
    Seed seed{};
    if (parse_hex_seed(text, seed)) {
        return seed;
    }
    std::uint64_t word = 0;
    if (text.size() <= 20 && parse_u64(text, word)) {
        for (int i = 0; i < 8; ++i) {
            seed[i] = static_cast<std::uint8_t>(word >> (8 * i));
        }
        return seed;
    }
    throw InputError("seed '" + text +
                     "' is neither 64 hex digits nor a decimal number below 2^64");
}

Challenge read_dimacs(std::istream& in, const std::string& source) {
    Challenge challenge;
    bool have_header = false;
    std::uint64_t header_line = 0;
    std::uint64_t declared_clauses = 0;
    std::uint64_t line_number = 0;
    std::uint64_t open_clause_line = 0; // line where the unterminated clause began
    Clause current;
    bool clause_open = false;
    std::string line;

    while (std::getline(in, line)) {
        ++line_number;
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        if (first[0] == 'c') {
            std::string key, value;
            if (first == "c" && (words >> key >> value) && key == "seed") {
                if (!parse_hex_seed(value, challenge.seed)) {
                    bad_line(source, line_number, "the seed comment needs 64 hex digits");
                }
            }
            continue;
        }
        if (first[0] == '%') {
            break;
        }
        if (first == "p") {
            std::string format, v, c, extra;
            if (have_header) {
                bad_line(source, line_number,
                         "a second 'p' header (the first is on line " +
                             std::to_string(header_line) + ")");
            }
            if (!(words >> format >> v >> c) || format != "cnf" || (words >> extra) ||
                !parse_u64(v, challenge.num_variables) || !parse_u64(c, declared_clauses)) {
                bad_line(source, line_number, "expected a header 'p cnf VARIABLES CLAUSES'");
            }
            have_header = true;
            header_line = line_number;
            challenge.clauses.reserve(declared_clauses < (1u << 24) ? declared_clauses : 0);
            continue;
        }
        if (!have_header) {
            bad_line(source, line_number, "clauses before the 'p cnf' header");
        }
        std::string word = first;
        do {
            std::int64_t value = 0;
            const char* end = word.data() + word.size();
            auto [ptr, ec] = std::from_chars(word.data(), end, value);
            if (ec != std::errc() || ptr != end) {
                bad_line(source, line_number, "'" + word + "' is not a literal");
            }
            if (value == 0) {
                challenge.clauses.push_back(std::move(current));
                current = Clause();
                clause_open = false;
                continue;
            }
            const std::uint64_t magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
            if (magnitude > challenge.num_variables || magnitude > INT32_MAX) {
                bad_line(source, line_number,
                         "literal " + word + " is beyond the header's " +
                             std::to_string(challenge.num_variables) + " variables");
            }
            if (!clause_open) {
                clause_open = true;
                open_clause_line = line_number;
            }
            current.push_back(static_cast<Literal>(value));
        } while (words >> word);
    }
    if (!have_header) {
        throw InputError(source + ": no 'p cnf VARIABLES CLAUSES' header");
    }
    if (clause_open) {
        bad_line(source, open_clause_line, "the last clause is not ended by 0");
    }
    if (challenge.clauses.size() != declared_clauses) {
        bad_line(source, header_line,
                 "the header declares " + std::to_string(declared_clauses) +
                     " clauses but the file has " + std::to_string(challenge.clauses.size()));
    }
    return challenge;
}

void write_dimacs(std::ostream& out, const Challenge& challenge) {
    out << "c seed " << seed_to_hex(challenge.seed) << '\n';
    out << "p cnf " << challenge.num_variables << ' ' << challenge.clauses.size() << '\n';
    std::string buffer;
    for (const Clause& clause : challenge.clauses) {
        for (Literal lit : clause) {
            buffer += std::to_string(lit);
            buffer += ' ';
        }
        buffer += "0\n";
        if (buffer.size() > (1u << 16)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
}

Challenge read_instance_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw InputError(path + ": cannot open the file (check the path and permissions)");
    }
    char c = 0;
    while (in.get(c) && std::isspace(static_cast<unsigned char>(c))) {
    }
    if (in && c == '{') {
        std::stringstream text;
        text << c << in.rdbuf();
        try {
            return satisfiability::read_challenge_json(text.str());
        } catch (const satisfiability::TextFormError& e) {
            throw InputError(path + ": " + e.what());
        }
    }
    in.clear();
    in.seekg(0);
    return read_dimacs(in, path);
}

} // namespace vek::host
