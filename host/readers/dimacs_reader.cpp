#include "host/readers/dimacs_reader.hpp"

#include "challenges/satisfiability/challenge_json.hpp"
#include "challenges/satisfiability/text_form_error.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/size_estimate.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace vek::host {

using satisfiability::Challenge;
using satisfiability::Clause;
using satisfiability::Literal;

namespace {

// Separators within a line, as the C locale's isspace has them (the line feed aside).
bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool is_space(char c) {
    return c == '\n' || is_separator(c);
}
bool is_digit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

// Quoted words longer than this are cut in messages: a message stays one readable line.
constexpr std::size_t quoted_word_limit = 100;

// Every number token this reader accepts without its slow path fits here: a sign and 19
// digits, and the byte after them.
constexpr std::size_t token_window = 32;

constexpr std::size_t block_size = 1 << 20;

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

bool all_digits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

class Parser {
public:
    Parser(const ByteSource& source, const std::string& name)
        : source_(source), name_(name), buffer_(new char[block_size + 1]) {
        buffer_[0] = '\0';
        p_ = end_ = buffer_.get();
    }

    Challenge parse();

private:
    [[noreturn]] void bad_line(std::uint64_t line, const std::string& why) const {
        throw InputError(name_ + ":" + std::to_string(line) + ": " + why);
    }

    // Afterwards at least `want` bytes lie between p_ and end_, or the text has ended.
    void ensure(std::size_t want) {
        if (static_cast<std::size_t>(end_ - p_) >= want || eof_) {
            return;
        }
        const std::size_t kept = static_cast<std::size_t>(end_ - p_);
        std::memmove(buffer_.get(), p_, kept);
        std::size_t length = kept;
        while (length < want && !eof_) {
            const std::size_t n = source_(buffer_.get() + length, block_size - length);
            eof_ = n == 0;
            length += n;
        }
        p_ = buffer_.get();
        end_ = p_ + length;
        buffer_[length] = '\0'; // the sentinel: no digit, no space
    }

    // Reads the rest of the line from p_ (up to, not including, its line feed). Keeps at
    // most `limit` bytes of it.
    std::string rest_of_line(std::size_t limit) {
        std::string text;
        for (;;) {
            const char* stop = static_cast<const char*>(
                std::memchr(p_, '\n', static_cast<std::size_t>(end_ - p_)));
            const char* until = stop != nullptr ? stop : end_;
            if (text.size() < limit) {
                text.append(p_,
                            std::min(static_cast<std::size_t>(until - p_), limit - text.size()));
            }
            p_ = until;
            if (stop != nullptr) {
                return text;
            }
            ensure(1);
            if (p_ == end_) {
                return text;
            }
        }
    }

    // The word at p_ (p_ moves past it), quoted for a message.
    std::string take_word() {
        std::string word;
        for (;;) {
            while (p_ < end_ && !is_space(*p_)) {
                if (word.size() <= quoted_word_limit) {
                    word += *p_;
                }
                ++p_;
            }
            ensure(1);
            if (p_ == end_ || is_space(*p_)) {
                break;
            }
        }
        if (word.size() > quoted_word_limit) {
            word.resize(quoted_word_limit);
            word += "...";
        }
        return satisfiability::TextFormError::one_line(word);
    }

    // Takes the word at p_ that is not a short number (p_ moves past it) and judges it
    // with from_chars as any other: leading zeros beyond 19 digits still make a literal.
    // Returns the word and its magnitude (in unsigned arithmetic, so that INT64_MIN has
    // its 2^63 too); throws when it is not a literal.
    [[gnu::noinline]] std::string_view slow_literal(std::uint64_t& magnitude) {
        slow_word_ = take_word();
        std::int64_t value = 0;
        const char* end = slow_word_.data() + slow_word_.size();
        const auto [ptr, ec] = std::from_chars(slow_word_.data(), end, value);
        if (ec != std::errc() || ptr != end) {
            bad_line(line_, "'" + slow_word_ + "' is not a literal");
        }
        magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        return slow_word_;
    }

    void comment(Challenge& challenge) {
        // A seed comment is "c seed" and 64 hex digits; what lies beyond is not needed.
        const std::string head = rest_of_line(256);
        const std::vector<std::string_view> words = split_words(head);
        if (words.size() >= 3 && words[0] == "c" && words[1] == "seed") {
            try {
                challenge.seed = satisfiability::seed_from_hex(words[2]);
            } catch (const satisfiability::TextFormError&) {
                // "c seed 12345" and the like are other tools' comments, not a seed.
            }
        }
    }

    std::uint64_t header_count(std::string_view word, const char* what) const {
        std::uint64_t value = 0;
        const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (ec == std::errc() && ptr == word.data() + word.size()) {
            return value;
        }
        const std::string quoted(word);
        if (word.size() > 1 && word[0] == '-' && all_digits(word.substr(1))) {
            bad_line(line_,
                     std::string("the header's ") + what + " count " + quoted + " is negative");
        }
        if (all_digits(word)) {
            bad_line(line_, std::string("the header's ") + what + " count " + quoted +
                                " is more than 2^64 - 1");
        }
        bad_line(line_, "expected a header 'p cnf VARIABLES CLAUSES'");
    }

    const ByteSource& source_;
    const std::string& name_;
    std::unique_ptr<char[]> buffer_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool eof_ = false;
    std::uint64_t line_ = 1;
    std::string slow_word_;
};

Challenge Parser::parse() {
    Challenge challenge;
    bool have_header = false;
    std::uint64_t header_line = 0;
    std::uint64_t declared_clauses = 0;
    std::uint64_t open_clause_line = 0; // line where the unterminated clause began
    bool clause_open = false;
    bool line_start = true;
    std::vector<Literal> literals;
    std::uint64_t variable_limit = 0; // min(V, INT32_MAX): the largest magnitude allowed

    for (;;) {
        ensure(token_window);
        while (p_ < end_ && is_separator(*p_)) {
            ++p_;
        }
        if (end_ - p_ < static_cast<std::ptrdiff_t>(token_window) && !eof_) {
            continue; // the separators ran to the end of the block: top it up first
        }
        if (p_ == end_) {
            break;
        }
        const char c = *p_;
        if (c == '\n') {
            ++p_;
            ++line_;
            line_start = true;
            continue;
        }
        if (line_start) {
            line_start = false;
            if (c == 'c') {
                comment(challenge);
                continue;
            }
            if (c == '%') {
                break;
            }
            if (c == 'p' && (p_ + 1 == end_ || is_space(p_[1]))) {
                if (have_header) {
                    bad_line(line_, "a second 'p' header (the first is on line " +
                                        std::to_string(header_line) + ")");
                }
                const std::string text = rest_of_line(4096);
                const std::vector<std::string_view> words = split_words(text);
                if (words.size() != 4 || words[1] != "cnf") {
                    bad_line(line_, "expected a header 'p cnf VARIABLES CLAUSES'");
                }
                challenge.num_variables = header_count(words[2], "variable");
                declared_clauses = header_count(words[3], "clause");
                check_declared_size(challenge.num_variables, declared_clauses,
                                    physical_memory_bytes(), name_ + ":" + std::to_string(line_));
                have_header = true;
                header_line = line_;
                variable_limit = std::min<std::uint64_t>(challenge.num_variables, INT32_MAX);
                challenge.clauses.reserve(declared_clauses < (1u << 24) ? declared_clauses : 0);
                continue;
            }
            if (!have_header) {
                bad_line(line_, "clauses before the 'p cnf' header");
            }
        }

        // A literal: an optional minus and up to 19 digits, then a space or the end. The
        // sentinel after the block stops the digit scan there.
        const char* t = p_;
        const bool negative = *t == '-';
        t += negative ? 1 : 0;
        const char* digits = t;
        std::uint64_t magnitude = 0;
        while (is_digit(*t)) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(*t - '0');
            ++t;
        }
        const std::ptrdiff_t count = t - digits;
        std::string_view word(p_, static_cast<std::size_t>(t - p_));
        if (count > 0 && count <= 19 && (t < end_ ? is_space(*t) : eof_)) [[likely]] {
            p_ = t;
            const std::uint64_t most = negative ? std::uint64_t(1) << 63 : INT64_MAX;
            if (magnitude > most) {
                bad_line(line_, "'" + std::string(word) + "' is not a literal");
            }
        } else {
            word = slow_literal(magnitude);
        }
        if (magnitude == 0) {
            Clause clause = Clause::with_capacity(literals.size());
            for (const Literal literal : literals) {
                clause.push_back(literal);
            }
            challenge.clauses.push_back(std::move(clause));
            literals.clear();
            clause_open = false;
            continue;
        }
        if (magnitude > variable_limit) {
            bad_line(line_, "literal " + std::string(word) + " is beyond the header's " +
                                std::to_string(challenge.num_variables) + " variables");
        }
        if (!clause_open) {
            clause_open = true;
            open_clause_line = line_;
        }
        const auto m = static_cast<Literal>(magnitude);
        literals.push_back(negative ? -m : m);
    }
    if (!have_header) {
        throw InputError(name_ + ": no 'p cnf VARIABLES CLAUSES' header");
    }
    if (clause_open) {
        bad_line(open_clause_line, "the last clause is not ended by 0");
    }
    if (challenge.clauses.size() != declared_clauses) {
        bad_line(header_line, "the header declares " + std::to_string(declared_clauses) +
                                  " clauses but the file has " +
                                  std::to_string(challenge.clauses.size()));
    }
    return challenge;
}

} // namespace

Challenge read_dimacs(const ByteSource& source, const std::string& name) {
    return Parser(source, name).parse();
}

Challenge read_dimacs(std::istream& in, const std::string& name) {
    const ByteSource source = [&in](char* out, std::size_t n) -> std::size_t {
        in.read(out, static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(in.gcount());
    };
    return read_dimacs(source, name);
}

} // namespace vek::host
