#include "host/readers/dimacs_reader.hpp"

#include "challenges/satisfiability/seeds.hpp"
#include "challenges/satisfiability/text_form_error.hpp"
#include "host/errors/errors.hpp"
#include "host/readers/size_estimate.hpp"

#include <algorithm>
#include <bit>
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

// Takes the address of at least 8 readable bytes; returns how many of them, from the
// first, are decimal digits (0 to 8), and sets `value` to the number they spell. All
// eight are judged and converted at once, without a branch per byte: where the digits
// end is as unpredictable as the literals are random, and a branch per byte would
// mispredict on most of them.
unsigned digit_run(const char* at, std::uint64_t& value) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    // Each byte less '0': a digit becomes 0..9, anything else 10..255 (no borrows, as
    // XOR leaves the other bytes alone).
    const std::uint64_t x = word ^ (ones * '0');
    // The top bit of each byte that is not a digit: x + 0x76 reaches 0x80 from 10 on, and
    // x itself has it from 0x80 on. A carry out of one byte lands in a later byte only,
    // and only from a byte that is already no digit.
    const std::uint64_t not_digit = ((x + ones * 0x76) | x) & (ones * 0x80);
    const unsigned length =
        not_digit == 0 ? 8 : static_cast<unsigned>(std::countr_zero(not_digit)) / 8;
    if (length == 0) {
        return 0;
    }
    // The digits moved to the top bytes, zeros (leading zero digits) below them; then
    // pairs, quads and the eight combined, first byte most significant.
    std::uint64_t v = x << (64 - 8 * length);
    v = (v * 10 + (v >> 8)) & 0x00ff00ff00ff00ff;
    v = (v * 100 + (v >> 16)) & 0x0000ffff0000ffff;
    v = (v * 10000 + (v >> 32)) & 0xffffffff;
    value = v;
    return length;
}

// Quoted words longer than this are cut in messages: a message stays one readable line.
constexpr std::size_t quoted_word_limit = 100;

// Every number token this reader accepts without its slow path fits here: a sign and 19
// digits, and the byte after them.
constexpr std::size_t token_window = 32;

constexpr std::size_t block_size = 1 << 20;

// Bytes beyond the sentinel that the block keeps (zero, so no digit): the digit scan
// reads 8 bytes at a time, and may start at the sentinel itself. Each fill zeroes the
// sentinel and these bytes alone: the block is not zero-filled when it is allocated, so
// that reading a small file costs neither a 1 MiB memset nor its page faults.
constexpr std::size_t scan_padding = 16;

// The fast scan takes literals of at most this many digits: every variable index fits
// (INT32_MAX has 10), and the magnitude cannot overflow on the way.
constexpr std::ptrdiff_t short_digits = 10;

// The most clause records reserved from the header's count before any is read: a header
// that claims more still gets its array, grown as the clauses come.
constexpr std::uint64_t reserve_limit = std::uint64_t{1} << 24;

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

// The literals of the clause being read, end to end. A clause's own array is built from
// them at its 0, at exactly their count, so that no clause grows (and wastes) storage.
// It holds at most `limit` literals: one clause cannot take more than the instance may.
class LiteralRun {
public:
    // Thrown when the clause would need more than the limit.
    struct TooLong {};

    void set_limit(std::size_t limit) { limit_ = limit; }
    void push(Literal literal) {
        if (end_ == capacity_end_) [[unlikely]] {
            grow();
        }
        *end_++ = literal;
    }
    const Literal* begin() const { return storage_.get(); }
    const Literal* end() const { return end_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - storage_.get()); }
    void clear() { end_ = storage_.get(); }

private:
    [[gnu::noinline]] void grow() {
        const std::size_t used = size();
        if (used >= limit_) {
            throw TooLong{};
        }
        const std::size_t capacity = std::min(used == 0 ? 64 : 2 * used, limit_);
        auto larger = std::make_unique<Literal[]>(capacity);
        if (used != 0) {
            std::memcpy(larger.get(), storage_.get(), used * sizeof(Literal));
        }
        storage_ = std::move(larger);
        end_ = storage_.get() + used;
        capacity_end_ = storage_.get() + capacity;
    }

    std::unique_ptr<Literal[]> storage_;
    Literal* end_ = nullptr;
    Literal* capacity_end_ = nullptr;
    std::size_t limit_ = SIZE_MAX;
};

class Parser {
public:
    Parser(const ByteSource& source, const std::string& name, MemoryAllowance memory)
        : source_(source), name_(name), memory_(memory.bytes), memory_bound_(memory.bound),
          buffer_(std::make_unique_for_overwrite<char[]>(block_size + 1 + scan_padding)) {
        std::memset(buffer_.get(), 0, 1 + scan_padding);
        p_ = end_ = buffer_.get();
    }

    Challenge parse();

private:
    [[noreturn, gnu::noinline, gnu::cold]] void bad_line(std::uint64_t line,
                                                         const std::string& why) const {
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
        // The sentinel (no digit, no space) and the padding the digit scan may read.
        std::memset(buffer_.get() + length, 0, 1 + scan_padding);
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

    [[gnu::noinline]] void comment() {
        // A seed comment is "c seed" and 64 hex digits; what lies beyond is not needed.
        const std::string head = rest_of_line(256);
        const std::vector<std::string_view> words = split_words(head);
        if (words.size() >= 3 && words[0] == "c" && words[1] == "seed") {
            try {
                challenge_.seed = satisfiability::seed_from_hex(words[2]);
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

    [[gnu::noinline]] void header();

    // A clause beyond the header's count is refused as soon as it starts, so that a
    // header cannot declare a small instance and the file build an unbounded one.
    [[noreturn, gnu::noinline, gnu::cold]] void too_many_clauses(std::uint64_t line) const {
        bad_line(line, "a clause beyond the " + std::to_string(declared_clauses_) +
                           " clauses that the header on line " + std::to_string(header_line_) +
                           " declares (the file has more clauses than its header says; "
                           "correct the header's count)");
    }

    // The clause's 0 on the given line: its literals become a clause of exactly their
    // count.
    void end_clause(std::uint64_t line) {
        if (challenge_.clauses.size() == declared_clauses_) [[unlikely]] {
            too_many_clauses(clause_open_ ? open_clause_line_ : line);
        }
        built_bytes_ += sizeof(Clause) + literals_.size() * sizeof(Literal);
        if (built_bytes_ > memory_) [[unlikely]] {
            over_memory(clause_open_ ? open_clause_line_ : line);
        }
        Clause clause = Clause::with_capacity(literals_.size());
        for (const Literal literal : literals_) {
            clause.push_back(literal);
        }
        challenge_.clauses.push_back(std::move(clause));
        literals_.clear();
        clause_open_ = false;
        literals_.set_limit((memory_ - built_bytes_) / sizeof(Literal));
    }

    // A clause starts on the given line.
    void open_clause(std::uint64_t line) {
        if (challenge_.clauses.size() == declared_clauses_) [[unlikely]] {
            too_many_clauses(line);
        }
        clause_open_ = true;
        open_clause_line_ = line;
    }

    [[noreturn, gnu::noinline, gnu::cold]] void over_memory(std::uint64_t line) const {
        bad_line(line, "the clauses up to here need more than the " +
                           std::to_string(memory_ >> 20) +
                           " MiB of memory that the instance may take (its literals are more "
                           "than its header's counts suggest); refused before reading on");
    }

    void parse_tokens();
    Challenge finish();
    void scan_clauses();
    void general_token();

    const ByteSource& source_;
    const std::string& name_;
    std::uint64_t memory_; // what the instance may take
    MemoryBound memory_bound_;
    std::unique_ptr<char[]> buffer_;
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool eof_ = false;
    std::uint64_t line_ = 1;
    std::string slow_word_;

    Challenge challenge_;
    bool have_header_ = false;
    std::uint64_t header_line_ = 0;
    std::uint64_t declared_clauses_ = 0;
    std::uint64_t built_bytes_ = 0;      // what the clauses read so far take
    std::uint64_t open_clause_line_ = 0; // line where the unterminated clause began
    bool clause_open_ = false;
    bool line_start_ = true;
    bool ended_ = false; // the `%` line was read
    LiteralRun literals_;
    std::uint64_t variable_limit_ = 0; // min(V, INT32_MAX): the largest magnitude allowed
};

void Parser::header() {
    if (have_header_) {
        bad_line(line_,
                 "a second 'p' header (the first is on line " + std::to_string(header_line_) + ")");
    }
    const std::string text = rest_of_line(4096);
    const std::vector<std::string_view> words = split_words(text);
    if (words.size() != 4 || words[1] != "cnf") {
        bad_line(line_, "expected a header 'p cnf VARIABLES CLAUSES'");
    }
    challenge_.num_variables = header_count(words[2], "variable");
    declared_clauses_ = header_count(words[3], "clause");
    // The header does not say how long the clauses are: any of them may be empty.
    if (const auto refusal =
            memory_refusal(name_ + ":" + std::to_string(line_), challenge_.num_variables,
                           declared_clauses_, 0, memory_, memory_bound_)) {
        throw InputError(*refusal + "; refused before reading on");
    }
    have_header_ = true;
    header_line_ = line_;
    variable_limit_ = std::min<std::uint64_t>(challenge_.num_variables, INT32_MAX);
    // The declared count, up to a bound that a lying header cannot turn into a large
    // reservation before a single clause is read: one array of the right size, with no
    // regrowth and no spare room.
    challenge_.clauses.reserve(std::min<std::uint64_t>(declared_clauses_, reserve_limit));
}

// The common case, as tight as it goes: clauses of short literals separated by blanks,
// while at least token_window bytes are left in the block (or up to the end of the text).
// Stops at the first thing it does not take itself: a line that starts with anything but
// a literal, a word that is not a literal of at most short_digits digits, a literal
// beyond the header's variables. p_ is then at that word, which general_token takes, so
// that every message and line number comes from one place.
void Parser::scan_clauses() {
    const char* p = p_;
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    const char* const stop = eof_ ? end_ : left > token_window ? end_ - token_window : p_;
    std::uint64_t line = line_;
    bool line_start = line_start_;
    while (p < stop) {
        const char c = *p;
        if (c == ' ') {
            ++p;
            continue;
        }
        if (c == '\n') {
            ++p;
            ++line;
            line_start = true;
            continue;
        }
        const bool negative = c == '-';
        const char* t = p + (negative ? 1 : 0);
        const char* const digits = t;
        std::uint64_t magnitude = 0;
        const unsigned length = digit_run(t, magnitude);
        if (length == 0) {
            if (is_separator(c)) {
                ++p;
                continue;
            }
            break;
        }
        t += length;
        if (length == 8) [[unlikely]] {
            while (is_digit(*t) && t - digits <= short_digits) {
                magnitude = magnitude * 10 + static_cast<unsigned char>(*t - '0');
                ++t;
            }
        }
        const char after = *t;
        if (t - digits > short_digits || !(after == ' ' || after == '\n' || is_separator(after) ||
                                           (t == end_ && eof_))) [[unlikely]] {
            break;
        }
        if (magnitude == 0) {
            end_clause(line);
        } else {
            if (magnitude > variable_limit_) [[unlikely]] {
                break;
            }
            if (!clause_open_) {
                open_clause(line);
            }
            const auto m = static_cast<Literal>(magnitude);
            literals_.push(negative ? -m : m);
        }
        // The blank after the word goes with it (the end of the text has none), so that
        // the next turn starts at the next word.
        const bool line_feed = after == '\n';
        p = t + (t != end_ ? 1 : 0);
        line += line_feed ? 1 : 0;
        line_start = line_feed;
    }
    p_ = p;
    line_ = line;
    line_start_ = line_start;
}

// One word or line feed of any kind, with the reader's full judgement: headers,
// comments, the end marker, words that are not literals and literals out of range.
void Parser::general_token() {
    const char c = *p_;
    if (c == '\n') {
        ++p_;
        ++line_;
        line_start_ = true;
        return;
    }
    if (line_start_) {
        line_start_ = false;
        if (c == 'c') {
            comment();
            return;
        }
        if (c == '%') {
            ended_ = true;
            return;
        }
        if (c == 'p' && (p_ + 1 == end_ || is_space(p_[1]))) {
            header();
            return;
        }
        if (!have_header_) {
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
        end_clause(line_);
        return;
    }
    if (magnitude > variable_limit_) {
        bad_line(line_, "literal " + std::string(word) + " is beyond the header's " +
                            std::to_string(challenge_.num_variables) + " variables");
    }
    if (!clause_open_) {
        open_clause(line_);
    }
    const auto m = static_cast<Literal>(magnitude);
    literals_.push(negative ? -m : m);
}

Challenge Parser::parse() {
    literals_.set_limit(memory_ / sizeof(Literal));
    try {
        parse_tokens();
    } catch (const LiteralRun::TooLong&) {
        over_memory(open_clause_line_);
    }
    return finish();
}

void Parser::parse_tokens() {
    for (;;) {
        if (have_header_) {
            scan_clauses();
        }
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
        general_token();
        if (ended_) {
            break;
        }
    }
}

Challenge Parser::finish() {
    if (!have_header_) {
        throw InputError(name_ + ": no 'p cnf VARIABLES CLAUSES' header");
    }
    if (clause_open_) {
        bad_line(open_clause_line_, "the last clause is not ended by 0");
    }
    if (challenge_.clauses.size() != declared_clauses_) {
        bad_line(header_line_, "the header declares " + std::to_string(declared_clauses_) +
                                   " clauses but the file has " +
                                   std::to_string(challenge_.clauses.size()));
    }
    return std::move(challenge_);
}

} // namespace

Challenge read_dimacs(const ByteSource& source, const std::string& name, std::uint64_t memory) {
    return Parser(source, name, memory_allowance(memory)).parse();
}

Challenge read_dimacs(std::istream& in, const std::string& name, std::uint64_t memory) {
    const ByteSource source = [&in](char* out, std::size_t n) -> std::size_t {
        in.read(out, static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(in.gcount());
    };
    return read_dimacs(source, name, memory);
}

} // namespace vek::host
