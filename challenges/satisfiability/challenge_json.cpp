/*
 * Converts an instance between its JSON text and a Challenge, in both directions. Reading has two
 * routes: challenge_from_json walks an already parsed value, while ChallengeJsonStream feeds bytes
 * to a Boost.JSON event parser whose handler, ChallengeBuilder, fills the Challenge as events
 * arrive. The builder stops the parser by storing a message and setting an error code, which the
 * stream's write and finish turn into a TextFormError. Fields may come in any order, so literals
 * met before num_variables get their upper bound checked only in the builder's finish. Writing
 * gathers text in a buffer that is passed on in blocks.
 */
#include "challenges/satisfiability/challenge_json.hpp"

#include "challenges/satisfiability/json_fields.hpp"
#include "challenges/satisfiability/seeds.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/error.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace vek::satisfiability {

namespace {

constexpr std::string_view record = "struct Challenge";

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
        // An empty array is accepted and becomes a clause without literals.
        Clause clause = Clause::with_capacity(literals->size());
        for (const boost::json::value& literal : *literals) {
            // Null for anything not held as a signed 64-bit integer: a string, an array, or a
            // number written as 1.0, which is held as a double.
            const std::int64_t* number = literal.if_int64();
            // The range is checked before the magnitude is taken: negating INT64_MIN is
            // undefined, and every literal of a 32-bit clause lies well inside.
            const bool in_range =
                number != nullptr && *number >= INT32_MIN && *number <= INT32_MAX && *number != 0;
            // The order of the tests matters: a null or out-of-range number ends the condition
            // before it is dereferenced or negated here. With num_variables 3, the literal -3 has
            // magnitude 3 and passes, while -4 gives 4 > 3 and is refused.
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

Challenge challenge_from_json(const boost::json::value& value) {
    // Checking the key set first means the at() lookups below find their fields, and a missing or
    // unknown key is reported before any wrong value.
    const boost::json::object& object =
        json_fields::expect_record(value, record, {"seed", "num_variables", "clauses"});
    Challenge challenge;
    const boost::json::value& seed = object.at("seed");
    if (!seed.is_string()) {
        throw TextFormError("invalid value for field `seed` of struct Challenge: " +
                            json_fields::describe(seed) + ", expected a string of 64 hex digits");
    }
    // seed_from_hex does not know which record it serves, so its message is caught and thrown
    // again with the field's name in front.
    try {
        challenge.seed = seed_from_hex(seed.get_string());
    } catch (const TextFormError& error) {
        throw TextFormError(std::string("invalid value for field `seed` of struct Challenge: ") +
                            error.what());
    }
    challenge.num_variables = json_fields::expect_unsigned(object.at("num_variables"), record,
                                                           "num_variables", UINT64_MAX);
    // Read after num_variables, whatever their order in the object, because that count bounds
    // every literal.
    challenge.clauses = read_clauses(object.at("clauses"), challenge.num_variables);
    return challenge;
}

// Goes through the streaming builder with the whole text as a single piece, so no parsed document
// is built. The limit of UINT64_MAX amounts to no memory limit.
Challenge read_challenge_json(std::string_view text) {
    ChallengeJsonStream stream(UINT64_MAX);
    stream.write(text);
    return stream.finish();
}

namespace {

// Strings are kept up to this many bytes: a seed is 64, and messages quote 40 at most.
constexpr std::size_t kept_string_bytes = 80;

// The order must match seed_field, variables_field and clauses_field below: on_key turns a
// position here into field_, and finish uses the same position to look up seen_.
constexpr std::string_view field_names[] = {"seed", "num_variables", "clauses"};

// Builds the Challenge straight from the parser's events, so that nothing but the
// instance itself (and the clause being read) is ever held: no document of the text.
// Each check is the one challenge_from_json makes, with its message; a literal that needs
// num_variables to be judged, before num_variables was read, is judged once it is.
class ChallengeBuilder {
public:
    using error_code = boost::system::error_code;
    using string_view = boost::json::string_view;

    // The parser requires these four limits from its handler. Converting -1 to size_t gives the
    // largest value, so the parser itself refuses nothing for its size; keep() and memory_limit_
    // bound what is held instead.
    static constexpr std::size_t max_array_size = -1;
    static constexpr std::size_t max_object_size = -1;
    static constexpr std::size_t max_string_size = -1;
    static constexpr std::size_t max_key_size = -1;

    explicit ChallengeBuilder(std::uint64_t memory_limit) : memory_limit_(memory_limit) {}

    // Why the events stopped (empty: the JSON itself was malformed, or nothing stopped).
    const std::string& failure() const { return failure_; }

    Challenge finish();

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    // Moves one level down where the form expects an array: from the record into clauses (1 to 2),
    // or from clauses into one clause (2 to 3). An array anywhere else goes to wrong() as an empty
    // array, enough for the message, since its elements have not been read yet.
    bool on_array_begin(error_code& ec) {
        if (skipped_ > 0) {
            ++skipped_;
            return true;
        }
        if (depth_ == 1 && field_ == clauses_field) {
            depth_ = 2;
            return true;
        }
        if (depth_ == 2) {
            depth_ = 3;
            literals_.clear();
            return true;
        }
        return wrong(boost::json::value(boost::json::array()), ec);
    }
    // Mirrors on_array_begin: leaving depth 3 completes a clause, and the other case can only be
    // the end of the clauses array. The field counts as seen only here, once it has been read in
    // full.
    bool on_array_end(std::size_t, error_code& ec) {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        if (depth_ == 3) {
            depth_ = 2;
            return end_clause(ec);
        }
        depth_ = 1; // the clauses
        seen_[clauses_field] = true;
        return true;
    }
    bool on_object_begin(error_code& ec) {
        if (skipped_ > 0) {
            ++skipped_;
            return true;
        }
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        return wrong(boost::json::value(boost::json::object()), ec);
    }
    // Outside a skipped value this can only close the record itself, since wrong() refuses or
    // skips an object that starts anywhere deeper.
    bool on_object_end(std::size_t, error_code&) {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        depth_ = 0;
        return true;
    }
    // Called when a key reaches the parser in pieces, for instance split between two write calls;
    // on_key then delivers the last piece.
    bool on_key_part(string_view s, std::size_t, error_code&) {
        keep(key_, s);
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code& ec) {
        if (skipped_ > 0) {
            // Parts of keys inside a skipped object were gathered too, and would otherwise end up
            // in front of the next key.
            key_.clear();
            return true;
        }
        keep(key_, s);
        const std::string key = std::move(key_);
        // A moved-from string has an unspecified value, so it is emptied explicitly before the
        // next key is gathered.
        key_.clear();
        field_ = no_field;
        for (std::size_t f = 0; f < 3; ++f) {
            if (key == field_names[f]) {
                field_ = f;
            }
        }
        // A key cut off by keep() is 81 bytes long, so it cannot match a field name by accident
        // and ends up here.
        if (field_ == no_field) {
            return fail("unknown key `" + key +
                            "` in struct Challenge, expected field identifier `seed`, "
                            "`num_variables` or `clauses`",
                        ec);
        }
        if (seen_[field_] || (field_ == clauses_field && clauses_started_)) {
            return fail("duplicate field `" + key + "` in struct Challenge", ec);
        }
        clauses_started_ = clauses_started_ || field_ == clauses_field;
        return true;
    }
    bool on_string_part(string_view s, std::size_t, error_code&) {
        keep(string_, s);
        string_bytes_ += s.size();
        return true;
    }
    bool on_string(string_view s, std::size_t, error_code& ec) {
        keep(string_, s);
        string_bytes_ += s.size();
        const std::string text = std::move(string_);
        // The byte count covers the full string, even the part keep() dropped. It shows whether
        // text is complete, and an incomplete one is too long to be a seed.
        const bool whole = string_bytes_ <= kept_string_bytes;
        // Reset before the skip test below, so that a skipped string leaves nothing behind for the
        // next one.
        string_.clear();
        string_bytes_ = 0;
        if (skipped_ > 0) {
            return true;
        }
        if (depth_ == 1 && field_ == seed_field) {
            try {
                challenge_.seed = seed_from_hex(whole ? std::string_view(text) : "");
            } catch (const TextFormError& error) {
                return fail(std::string("invalid value for field `seed` of struct Challenge: ") +
                                error.what(),
                            ec);
            }
            seen_[seed_field] = true;
            return true;
        }
        return wrong(boost::json::value(string_view(text.data(), text.size())), ec);
    }
    bool on_number_part(string_view, error_code&) { return true; }
    // Only numbers inside a clause are literals here; the value of num_variables takes the route
    // through wrong(), which also accepts it.
    bool on_int64(std::int64_t i, string_view, error_code& ec) {
        if (skipped_ > 0) {
            return true;
        }
        if (depth_ == 3) {
            return literal(i, boost::json::value(i), ec);
        }
        return wrong(boost::json::value(i), ec);
    }
    // The parser reports a number this way only when it exceeds INT64_MAX. That is still a
    // possible num_variables, which wrong() stores, but is too large for any literal.
    bool on_uint64(std::uint64_t u, string_view, error_code& ec) {
        return wrong(boost::json::value(u), ec);
    }
    bool on_double(double d, string_view, error_code& ec) {
        return wrong(boost::json::value(d), ec);
    }
    bool on_bool(bool b, error_code& ec) { return wrong(boost::json::value(b), ec); }
    bool on_null(error_code& ec) { return wrong(boost::json::value(nullptr), ec); }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

private:
    static constexpr std::size_t seed_field = 0, variables_field = 1, clauses_field = 2,
                                 no_field = 3;

    // Keeps at most 81 bytes, one more than the limit, so a text that was cut differs in length
    // from one of exactly 80. Longer input is dropped but not refused here, which keeps memory
    // constant for a string of any length.
    static void keep(std::string& kept, string_view s) {
        if (kept.size() < kept_string_bytes + 1) {
            kept.append(s.data(), std::min(s.size(), kept_string_bytes + 1 - kept.size()));
        }
    }

    // Returning false stops the parser, and the handler must set an error code with it. The code
    // is only a signal: the stream reports failure_ in preference to it.
    bool fail(std::string why, error_code& ec) {
        failure_ = std::move(why);
        ec = boost::system::errc::make_error_code(boost::system::errc::invalid_argument);
        return false;
    }

    static std::string literal_message(std::uint64_t clause, const boost::json::value& literal,
                                       std::uint64_t num_variables) {
        return "invalid literal in clause " + std::to_string(clause) +
               " of struct Challenge: " + json_fields::describe(literal) +
               ", expected a non-zero integer v or -v with v in 1.." +
               std::to_string(num_variables) + " (num_variables)";
    }

    // A value (scalar, or the start of an array or object) where the form has no place for
    // it: judged as challenge_from_json judges the field or element it stands for.
    bool wrong(const boost::json::value& value, error_code& ec) {
        if (skipped_ > 0) {
            return true;
        }
        if (depth_ == 0) {
            return fail("invalid type: " + json_fields::describe(value) +
                            ", expected struct Challenge",
                        ec);
        }
        if (depth_ == 1 && field_ == seed_field) {
            return fail("invalid value for field `seed` of struct Challenge: " +
                            json_fields::describe(value) + ", expected a string of 64 hex digits",
                        ec);
        }
        if (depth_ == 1 && field_ == variables_field) {
            try {
                challenge_.num_variables = json_fields::expect_unsigned(
                    value, "struct Challenge", "num_variables", UINT64_MAX);
            } catch (const TextFormError& error) {
                return fail(error.what(), ec);
            }
            seen_[variables_field] = true;
            return true;
        }
        // Only the clauses field is left at this point, since on_key stops the parser at an
        // unknown key.
        if (depth_ == 1) {
            return fail("invalid value for field `clauses` of struct Challenge: " +
                            json_fields::describe(value) + ", expected an array of clauses",
                        ec);
        }
        if (depth_ == 2) {
            return fail("invalid clause " + std::to_string(challenge_.clauses.size()) +
                            " of struct Challenge: " + json_fields::describe(value) +
                            ", expected an array of literals",
                        ec);
        }
        // Never a literal (0 is none either). An array or object judged later is passed
        // over whole.
        if (!literal(0, value, ec)) {
            return false;
        }
        // The opening bracket has already been consumed, so counting starts at 1 and the matching
        // end brings it back to 0. In [1,[7,[8]]] the inner array sets 1, the next raises it to 2,
        // and the two ends lower it to 0, with 7 and 8 ignored.
        skipped_ = value.is_array() || value.is_object() ? 1 : 0;
        return true;
    }

    // Takes one element of the current clause. If num_variables is already known, a bad literal
    // fails at once. If not, one outside the 32-bit range, or zero, is deferred, and one inside it
    // is stored for finish() to compare with the bound.
    bool literal(std::int64_t number, const boost::json::value& value, error_code& ec) {
        const bool in_range = number >= INT32_MIN && number <= INT32_MAX && number != 0;
        if (!in_range ||
            (seen_[variables_field] && static_cast<std::uint64_t>(number < 0 ? -number : number) >
                                           challenge_.num_variables)) {
            if (seen_[variables_field]) {
                return fail(
                    literal_message(challenge_.clauses.size(), value, challenge_.num_variables),
                    ec);
            }
            // The message names num_variables, which comes later: judged then.
            if (!deferred_) {
                // Only the first such literal is kept, since finish() reports a single one.
                deferred_ = Deferred{challenge_.clauses.size(), value};
            }
            return true;
        }
        // Checked before growing, so a huge clause is refused while it is still being read. With
        // 12 bytes left and three 4-byte literals held, 12 >= 12 refuses a fourth. The subtraction
        // cannot wrap because end_clause keeps built_bytes_ within the limit.
        if (literals_.size() * sizeof(Literal) >= memory_limit_ - built_bytes_) {
            return over_memory(ec);
        }
        literals_.push_back(static_cast<Literal>(number));
        return true;
    }

    bool end_clause(error_code& ec) {
        // The clause record counts as well, so a long run of empty clauses also reaches the limit.
        const std::uint64_t bytes = sizeof(Clause) + literals_.size() * sizeof(Literal);
        if (bytes > memory_limit_ - built_bytes_) {
            return over_memory(ec);
        }
        built_bytes_ += bytes;
        if (deferred_) {
            return true; // the instance is refused at the end: nothing more is kept
        }
        // literals_ is reused from clause to clause, and the stored clause is allocated only now
        // that its exact length is known.
        Clause clause = Clause::with_capacity(literals_.size());
        for (const Literal literal : literals_) {
            clause.push_back(literal);
        }
        challenge_.clauses.push_back(std::move(clause));
        return true;
    }

    bool over_memory(error_code& ec) {
        // The shift rounds down to whole MiB: a limit of 1572864 bytes is reported as 1.
        return fail("the clauses up to clause " + std::to_string(challenge_.clauses.size()) +
                        " need more than the " + std::to_string(memory_limit_ >> 20) +
                        " MiB of memory that the instance may take; refused before reading on",
                    ec);
    }

    // Holds the JSON value and not a Literal, because the refused element may be a string, a
    // fraction or an array that the message has to describe.
    struct Deferred {
        std::uint64_t clause;
        boost::json::value literal;
    };

    std::uint64_t memory_limit_;
    // Bytes charged for the clauses ended so far; never above memory_limit_.
    std::uint64_t built_bytes_ = 0;
    // Where the parser stands: 0 outside the record, 1 among its fields, 2 in the clauses array, 3
    // within a clause.
    std::size_t depth_ = 0;
    std::size_t skipped_ = 0; // the depth within a value passed over
    std::size_t field_ = no_field;
    bool seen_[3] = {false, false, false};
    bool clauses_started_ = false;
    std::string key_, string_;
    std::uint64_t string_bytes_ = 0;
    std::vector<Literal> literals_;
    std::optional<Deferred> deferred_;
    std::string failure_;
    Challenge challenge_;
};

// Must follow the end of the document. Missing fields are looked for first, because the bound
// checks below need a num_variables that was really read. The result is moved out, so this can be
// called only once.
Challenge ChallengeBuilder::finish() {
    for (std::size_t f = 0; f < 3; ++f) {
        if (!seen_[f]) {
            throw TextFormError("missing field `" + std::string(field_names[f]) +
                                "` in struct Challenge");
        }
    }
    // Literals read before num_variables, judged now in the order they came.
    const std::uint64_t judged = deferred_ ? deferred_->clause : challenge_.clauses.size();
    for (std::uint64_t i = 0; i < judged; ++i) {
        for (const Literal literal : challenge_.clauses[i]) {
            // Widening to 64 bits before subtracting avoids a signed overflow: -4 becomes 4, and
            // INT32_MIN becomes 2147483648.
            const std::uint64_t magnitude =
                literal < 0 ? 0 - static_cast<std::uint64_t>(literal) : literal;
            if (magnitude > challenge_.num_variables) {
                throw TextFormError(
                    literal_message(i, boost::json::value(literal), challenge_.num_variables));
            }
        }
    }
    if (deferred_) {
        throw TextFormError(
            literal_message(deferred_->clause, deferred_->literal, challenge_.num_variables));
    }
    return std::move(challenge_);
}

[[noreturn]] void malformed(const boost::system::error_code& ec) {
    throw TextFormError("malformed JSON (" + ec.message() + "), expected struct Challenge");
}

} // namespace

// Defined here so that the header does not need the parser. The arguments after the options are
// passed on to construct the ChallengeBuilder inside it.
struct ChallengeJsonStream::State {
    boost::json::basic_parser<ChallengeBuilder> parser;
    explicit State(std::uint64_t memory_limit)
        : parser(boost::json::parse_options(), memory_limit) {}
};

ChallengeJsonStream::ChallengeJsonStream(std::uint64_t memory_limit)
    : state_(new State(memory_limit)) {}

ChallengeJsonStream::~ChallengeJsonStream() {
    delete state_;
}

void ChallengeJsonStream::write(std::string_view bytes) {
    boost::system::error_code ec;
    // The argument true says that more input may follow, so a piece may end in the middle of a
    // number, key or string without being an error.
    const std::size_t used = state_->parser.write_some(true, bytes.data(), bytes.size(), ec);
    // Leftover bytes are no error to the parser, which merely reports using fewer than it was
    // given, as for a second value after the closing brace.
    if (!ec && used < bytes.size()) {
        ec = boost::json::error::extra_data; // the document ended before these bytes
    }
    if (ec) {
        // The builder's message comes first, as it names the field or clause; the error code alone
        // describes only faults in the JSON syntax.
        const std::string& failure = state_->parser.handler().failure();
        if (!failure.empty()) {
            throw TextFormError(failure);
        }
        malformed(ec);
    }
}

Challenge ChallengeJsonStream::finish() {
    boost::system::error_code ec;
    // Passing false with no bytes marks the end of input, which turns a document that is still
    // open into an error. Only a complete one reaches the builder's finish().
    state_->parser.write_some(false, nullptr, 0, ec);
    if (ec) {
        const std::string& failure = state_->parser.handler().failure();
        if (!failure.empty()) {
            throw TextFormError(failure);
        }
        malformed(ec);
    }
    return state_->parser.handler().finish();
}

void write_challenge_json(std::ostream& out, const Challenge& challenge) {
    std::string buffer = "{\"seed\":\"" + seed_hex(challenge.seed) +
                         "\",\"num_variables\":" + std::to_string(challenge.num_variables) +
                         ",\"clauses\":[";
    // The longest 32-bit literal, -2147483648, takes 11 characters, so to_chars does not run out
    // of room.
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
        // Tested once per clause, so the buffer grows past 64 KiB by no more than the clause that
        // crossed the mark.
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
    // Calling str() on an rvalue lets the text be moved out of the stream instead of copied.
    return std::move(out).str();
}

} // namespace vek::satisfiability
