// The JSON text form of a Challenge:
//   {"seed": "<64 hex digits, byte 0 first>", "num_variables": N, "clauses": [[1, -2, 3], ...]}
// Every key is required, no other key is allowed, and every literal is a non-zero signed
// 32-bit integer with |literal| <= num_variables.
#pragma once

#include "challenges/satisfiability/challenge.hpp"
#include "challenges/satisfiability/text_form_error.hpp"

#include <boost/json/value.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace vek::satisfiability {

// Takes a parsed JSON value; returns the Challenge it describes (storage from the host
// allocator). Throws TextFormError naming "struct Challenge" for a value that is not an
// object, "field identifier" for an unknown key, and the field for a missing, mistyped or
// out-of-range value.
Challenge challenge_from_json(const boost::json::value& value);

// Takes a JSON text; parses it and returns challenge_from_json of it. Malformed JSON is a
// TextFormError too.
Challenge read_challenge_json(std::string_view text);

// The JSON text form fed in pieces as they are read, built into the Challenge as the
// parser meets each value: no copy of the text and no document of it is ever held, so that
// reading takes the instance and a constant (blank space costs nothing).
class ChallengeJsonStream {
public:
    // Takes the most bytes the instance may take (its clause records and literals); more
    // is refused as soon as it shows.
    explicit ChallengeJsonStream(std::uint64_t memory_limit);
    ~ChallengeJsonStream();
    ChallengeJsonStream(const ChallengeJsonStream&) = delete;
    ChallengeJsonStream& operator=(const ChallengeJsonStream&) = delete;

    // Takes the next bytes of the text. Throws TextFormError at once for malformed JSON,
    // a value the form has no place for, or an instance beyond the memory limit.
    void write(std::string_view bytes);
    // The text has ended: returns the Challenge. Throws TextFormError as write does, and
    // for what could only be judged at the end (a missing field, a literal beyond a
    // num_variables that came after it), with challenge_from_json's messages.
    Challenge finish();

private:
    struct State;
    State* state_;
};

// Writes the Challenge's JSON text form to out, clause by clause, without building a JSON
// document first (an instance of millions of clauses is written in constant extra memory).
void write_challenge_json(std::ostream& out, const Challenge& challenge);

// The JSON text form as a string.
std::string challenge_to_json(const Challenge& challenge);

} // namespace vek::satisfiability
