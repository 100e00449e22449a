#include "challenges/satisfiability/challenge_json.hpp"

#include "challenges/satisfiability/json_fields.hpp"

#include <boost/json/error.hpp>
#include <boost/json/stream_parser.hpp>

#include <charconv>
#include <sstream>
#include <utility>

namespace vek::satisfiability {

namespace {

constexpr std::string_view record = "struct Challenge";

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Takes the clauses value and the variable count; returns the clauses. Every literal
// must be a non-zero 32-bit integer naming a variable in 1..num_variables.
DynArray<Clause> read_clauses(const boost::json::value& value, std::uint64_t num_variables) {
    const boost::json::array* rows = value.if_array();
    if (rows == nullptr) {
        throw TextFormError("invalid value for field `clauses` of struct Challenge: " +
                            json_fields::describe(value) + ", expected an array of clauses");
    }
    DynArray<Clause> clauses = DynArray<Clause>::with_capacity(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const boost::json::array* literals = (*rows)[i].if_array();
        if (literals == nullptr) {
            throw TextFormError("invalid clause " + std::to_string(i) +
                                " of struct Challenge: " + json_fields::describe((*rows)[i]) +
                                ", expected an array of literals");
        }
        Clause clause = Clause::with_capacity(literals->size());
        for (const boost::json::value& literal : *literals) {
            const std::int64_t* number = literal.if_int64();
            // The range is checked before the magnitude is taken: negating INT64_MIN is
            // undefined, and every literal of a 32-bit clause lies well inside.
            const bool in_range =
                number != nullptr && *number >= INT32_MIN && *number <= INT32_MAX && *number != 0;
            if (!in_range ||
                static_cast<std::uint64_t>(*number < 0 ? -*number : *number) > num_variables) {
                throw TextFormError("invalid literal in clause " + std::to_string(i) +
                                    " of struct Challenge: " + json_fields::describe(literal) +
                                    ", expected a non-zero integer v or -v with v in 1.." +
                                    std::to_string(num_variables) + " (num_variables)");
            }
            clause.push_back(static_cast<Literal>(*number));
        }
        clauses.push_back(std::move(clause));
    }
    return clauses;
}

} // namespace

std::string seed_hex(const Seed& seed) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (std::uint8_t byte : seed) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

Seed seed_from_hex(std::string_view text) {
    Seed seed{};
    bool ok = text.size() == 64;
    for (std::size_t i = 0; ok && i < 32; ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        ok = high >= 0 && low >= 0;
        seed[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    if (!ok) {
        throw TextFormError("invalid seed: expected 64 hex digits (32 bytes, byte 0 first)");
    }
    return seed;
}

Challenge challenge_from_json(const boost::json::value& value) {
    const boost::json::object& object =
        json_fields::expect_record(value, record, {"seed", "num_variables", "clauses"});
    Challenge challenge;
    const boost::json::value& seed = object.at("seed");
    if (!seed.is_string()) {
        throw TextFormError("invalid value for field `seed` of struct Challenge: " +
                            json_fields::describe(seed) + ", expected a string of 64 hex digits");
    }
    try {
        challenge.seed = seed_from_hex(seed.get_string());
    } catch (const TextFormError& error) {
        throw TextFormError(std::string("invalid value for field `seed` of struct Challenge: ") +
                            error.what());
    }
    challenge.num_variables = json_fields::expect_unsigned(object.at("num_variables"), record,
                                                           "num_variables", UINT64_MAX);
    challenge.clauses = read_clauses(object.at("clauses"), challenge.num_variables);
    return challenge;
}

Challenge read_challenge_json(std::string_view text) {
    ChallengeJsonStream stream(UINT64_MAX);
    stream.write(text);
    return stream.finish();
}

struct ChallengeJsonStream::State {
    boost::json::stream_parser parser;
    explicit State(const boost::json::parse_options& options) : parser({}, options) {}
};

namespace {

// The form's own depth: the object, the clauses array, each clause.
constexpr std::size_t challenge_depth = 3;

boost::json::parse_options challenge_parse_options() {
    boost::json::parse_options options;
    options.max_depth = challenge_depth;
    return options;
}

[[noreturn]] void malformed(const boost::system::error_code& ec) {
    if (ec == boost::json::error::too_deep) {
        throw TextFormError("malformed JSON (arrays or objects nested more than " +
                            std::to_string(challenge_depth) +
                            " deep: the object, its clauses, each clause), expected struct "
                            "Challenge");
    }
    throw TextFormError("malformed JSON (" + ec.message() + "), expected struct Challenge");
}

} // namespace

ChallengeJsonStream::ChallengeJsonStream(std::uint64_t text_limit)
    : text_limit_(text_limit), state_(new State(challenge_parse_options())) {}

ChallengeJsonStream::~ChallengeJsonStream() {
    delete state_;
}

void ChallengeJsonStream::write(std::string_view bytes) {
    text_bytes_ += bytes.size();
    if (text_bytes_ > text_limit_) {
        throw TextFormError("the JSON text is longer than " + std::to_string(text_limit_) +
                            " bytes, more than its document could take within the memory the "
                            "instance may take; refused before reading on");
    }
    boost::system::error_code ec;
    state_->parser.write(bytes.data(), bytes.size(), ec);
    if (ec) {
        malformed(ec);
    }
}

Challenge ChallengeJsonStream::finish() {
    boost::system::error_code ec;
    state_->parser.finish(ec);
    if (ec) {
        malformed(ec);
    }
    const boost::json::value value = state_->parser.release();
    return challenge_from_json(value);
}

void write_challenge_json(std::ostream& out, const Challenge& challenge) {
    std::string buffer = "{\"seed\":\"" + seed_hex(challenge.seed) +
                         "\",\"num_variables\":" + std::to_string(challenge.num_variables) +
                         ",\"clauses\":[";
    char digits[16];
    for (std::uint64_t i = 0; i < challenge.clauses.size(); ++i) {
        buffer += i == 0 ? "[" : ",[";
        const Clause& clause = challenge.clauses[i];
        for (std::uint64_t j = 0; j < clause.size(); ++j) {
            if (j != 0) {
                buffer += ',';
            }
            const auto end = std::to_chars(digits, digits + sizeof digits, clause[j]).ptr;
            buffer.append(digits, end);
        }
        buffer += ']';
        if (buffer.size() >= (1u << 16)) {
            out << buffer;
            buffer.clear();
        }
    }
    buffer += "]}\n";
    out << buffer;
}

std::string challenge_to_json(const Challenge& challenge) {
    std::ostringstream out;
    write_challenge_json(out, challenge);
    return std::move(out).str();
}

} // namespace vek::satisfiability
