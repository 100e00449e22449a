/*
 * Checks hyperparameter values against rows that give each option's name, type, range, default and
 * help, and words the refusals. A value is converted to its row's type, then compared with the
 * row's range; failing either step ends in a composed failure that quotes the value and the
 * expected range. Unknown keys are refused separately, against the whole table. The same range
 * wording serves the printed option list, so the help and the error messages agree.
 */
#include "entry/hyperparameters/options.hpp"

#include "runtime/failure.hpp"

#include <cstdarg>
#include <cstdio>

namespace vek {
namespace {

// A message under construction in a fixed buffer: what does not fit is cut, never
// written past the end. A failure's message is built on the stack and goes with the
// failure (fail_composed).
class Text {
public:
    // Needs a capacity of at least 1, because the terminator is written at once; the text is thus
    // a valid C string even before the first add. The buffer belongs to the caller and must
    // outlive this object.
    Text(char* data, std::size_t capacity) : data_(data), capacity_(capacity) { data_[0] = '\0'; }

    // The format attribute counts the hidden this pointer as argument 1, so the format is argument
    // 2 and its values start at 3.
    [[gnu::format(printf, 2, 3)]] void add(const char* format, ...) {
        if (length_ + 1 >= capacity_) {
            return;
        }
        std::va_list arguments;
        va_start(arguments, format);
        const int n = std::vsnprintf(data_ + length_, capacity_ - length_, format, arguments);
        va_end(arguments);
        if (n > 0) {
            // vsnprintf returns the length the full output would have had, not what it wrote, so
            // the advance is clamped to the space before the terminator. With capacity 512 and
            // length 500, a piece of 20 characters advances by 11 to 511, after which every
            // further add returns early.
            const std::size_t room = capacity_ - length_ - 1;
            length_ += static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
        }
    }

    // Takes bytes; adds them in double quotes, printable ASCII as it is and every other
    // byte (a quote, a backslash and a line end among them) as \xNN, so that the message
    // stays one line; cut after 40 bytes.
    void add_quoted(std::string_view bytes) {
        // Counts input bytes, not output characters: an escaped byte takes four, so the quoted
        // part can reach 160 characters before the dots and quotes.
        constexpr std::size_t shown = 40;
        add("\"");
        for (std::size_t i = 0; i < bytes.size() && i < shown; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
                add("%c", c);
            } else {
                add("\\x%02x", c);
            }
        }
        add(bytes.size() > shown ? "...\"" : "\"");
    }

    const char* c_str() const { return data_; }

private:
    char* data_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

constexpr std::size_t message_capacity = ComposedFailure::capacity;

// A real in 15 significant digits, which shows what was typed for every number typed
// with at most that many.
void add_real(Text& text, double x) {
    text.add("%.15g", x);
}

// Takes a real refused for a row; true when its 15-digit form would read as a bound of
// the row's range that it is not (1.0000000000000002 against a high end of 1).
bool looks_like_a_bound(const OptionSpec& option, double x) {
    // 32 characters are enough for any double in this form: sign, 15 digits, point and a
    // three-digit exponent come to 22.
    char shown[32];
    char bound[32];
    std::snprintf(shown, sizeof shown, "%.15g", x);
    for (const double b : {option.low.real, option.high.real}) {
        std::snprintf(bound, sizeof bound, "%.15g", b);
        // For x = 1.0000000000000002 and a high end of 1, both buffers hold "1" although the
        // numbers differ, so the result is true.
        if (x != b && compare_keys(shown, bound) == 0) {
            return true;
        }
    }
    return false;
}

void add_value(Text& text, const OptionSpec& option, const JsonRef& value) {
    switch (value.kind()) {
    case JsonKind::null:
        text.add("null");
        break;
    case JsonKind::boolean:
        text.add(value.as_bool() ? "true" : "false");
        break;
    case JsonKind::int64:
        text.add("%lld", static_cast<long long>(value.as_int64()));
        break;
    case JsonKind::uint64:
        text.add("%llu", static_cast<unsigned long long>(value.as_uint64()));
        break;
    case JsonKind::real:
        if (option.type == OptionType::real && looks_like_a_bound(option, value.as_double())) {
            // 17 significant digits tell any two doubles apart. Without them the message could say
            // that the value is 1 and that up to 1 was expected.
            text.add("%.17g", value.as_double());
        } else {
            add_real(text, value.as_double());
        }
        break;
    case JsonKind::string:
        text.add("the string ");
        text.add_quoted(value.as_string());
        break;
    case JsonKind::array:
        text.add("an array");
        break;
    case JsonKind::object:
        text.add("an object");
        break;
    }
}

void add_expected(Text& text, const OptionSpec& option) {
    switch (option.type) {
    case OptionType::boolean:
        text.add("true or false");
        break;
    case OptionType::integer:
        text.add("an integer from %lld to %lld", static_cast<long long>(option.low.integer),
                 static_cast<long long>(option.high.integer));
        break;
    case OptionType::unsigned_integer:
        text.add("an integer from %llu to %llu",
                 static_cast<unsigned long long>(option.low.unsigned_integer),
                 static_cast<unsigned long long>(option.high.unsigned_integer));
        break;
    case OptionType::real:
        text.add("a real number from ");
        add_real(text, option.low.real);
        text.add(" to ");
        add_real(text, option.high.real);
        break;
    }
}

// Never returns, which is why callers go on after it without a return of their own. The result
// reads like: hyperparameters: "x" is 7; expected an integer from 0 to 5.
[[noreturn]] void refuse(const OptionSpec& option, const JsonRef& value) {
    char buffer[message_capacity];
    Text text(buffer, message_capacity);
    text.add("hyperparameters: ");
    text.add_quoted(option.name);
    text.add(" is ");
    add_value(text, option, value);
    text.add("; expected ");
    add_expected(text, option);
    fail_composed(text.c_str());
}

// Bounds of the 64-bit integers as doubles (both exact powers of two).
constexpr double two_to_63 = 9223372036854775808.0;
// As upper limits these are exclusive: the largest 64-bit integers, 2^63 - 1 and 2^64 - 1, have no
// exact double and would round up to these powers.
constexpr double two_to_64 = 18446744073709551616.0;

} // namespace

// Only the member of the result that matches option.type is set, so the caller must read it by the
// same type. The returned value lies within the row's bounds, both ends included.
OptionValue read_option_value(const OptionSpec& option, const JsonRef& value) {
    OptionValue out;
    const JsonKind kind = value.kind();
    switch (option.type) {
    case OptionType::boolean:
        if (kind != JsonKind::boolean) {
            refuse(option, value);
        }
        out.boolean = value.as_bool();
        return out;
    case OptionType::integer: {
        std::int64_t n = 0;
        if (kind == JsonKind::int64) {
            n = value.as_int64();
        } else if (kind == JsonKind::real && value.as_double() >= -two_to_63 &&
                   value.as_double() < two_to_63 &&
                   static_cast<double>(static_cast<std::int64_t>(value.as_double())) ==
                       value.as_double()) {
            // A real is accepted when it holds a whole number: 3.0 becomes 3, while 3.5 truncates
            // to 3, differs when converted back and is refused. The range tests must precede the
            // cast in the condition, because casting an out-of-range double to an integer is
            // undefined; a NaN fails them too.
            n = static_cast<std::int64_t>(value.as_double());
        } else {
            refuse(option, value); // another type, a fraction, or beyond 64 bits
        }
        if (n < option.low.integer || n > option.high.integer) {
            refuse(option, value);
        }
        out.integer = n;
        return out;
    }
    case OptionType::unsigned_integer: {
        std::uint64_t n = 0;
        // Non-negative integers up to 2^63 - 1 arrive as int64, so this is the usual branch; the
        // uint64 kind covers the larger ones.
        if (kind == JsonKind::int64 && value.as_int64() >= 0) {
            n = static_cast<std::uint64_t>(value.as_int64());
        } else if (kind == JsonKind::uint64) {
            n = value.as_uint64();
        } else if (kind == JsonKind::real && value.as_double() >= 0 &&
                   value.as_double() < two_to_64 &&
                   static_cast<double>(static_cast<std::uint64_t>(value.as_double())) ==
                       value.as_double()) {
            // Passes the same whole-number test as the signed case, with 2^64 as the exclusive
            // limit. A real -0.0 compares equal to 0 and is read as 0.
            n = static_cast<std::uint64_t>(value.as_double());
        } else {
            refuse(option, value); // another type, a negative number, a fraction, too large
        }
        if (n < option.low.unsigned_integer || n > option.high.unsigned_integer) {
            refuse(option, value);
        }
        out.unsigned_integer = n;
        return out;
    }
    case OptionType::real: {
        double x = 0;
        if (kind == JsonKind::real) {
            x = value.as_double();
        } else if (kind == JsonKind::int64) {
            // Integers beyond 2^53 may round here, and the range test below sees the rounded
            // number.
            x = static_cast<double>(value.as_int64());
        } else if (kind == JsonKind::uint64) {
            x = static_cast<double>(value.as_uint64());
        } else {
            refuse(option, value);
        }
        // Written as a negated "inside" test so that a NaN, for which every comparison is false,
        // is refused; testing x < low || x > high would let it through.
        if (!(x >= option.low.real && x <= option.high.real)) {
            refuse(option, value);
        }
        out.real = x;
        return out;
    }
    }
    // Each case above returns or refuses, so this is reached only when option.type holds none of
    // the listed values.
    fail("hyperparameters: an option row of no known type");
}

// Stops at the first unknown key in sorted key order, not in the order written, so the same set of
// keys gives the same message however the text arranges them. An empty object passes.
void refuse_unknown_keys(std::span<const OptionSpec> specs, const HyperparametersMap& map) {
    const JsonRef root = map.root();
    for (std::uint64_t i = 0; i < root.size(); ++i) {
        const std::string_view key = root.key(i);
        bool known = false;
        for (const OptionSpec& option : specs) {
            // Compares whole lengths, so a key that merely starts with an option's name, or has a
            // NUL byte after it, does not count as known.
            known = known || compare_keys(key, option.name) == 0;
        }
        if (known) {
            continue;
        }
        char buffer[message_capacity];
        Text text(buffer, message_capacity);
        text.add("hyperparameters: unknown key ");
        text.add_quoted(key);
        text.add("; the keys are");
        for (std::size_t s = 0; s < specs.size(); ++s) {
            // The comma goes before each name but the first, giving "the keys are a, b".
            text.add("%s %s", s == 0 ? "" : ",", specs[s].name);
        }
        fail_composed(text.c_str());
    }
}

// Takes two passes: the first finds the longest name, the second pads every name to that width so
// that the descriptions line up in a column.
void print_option_specs(std::span<const OptionSpec> specs) {
    int name_width = 0;
    for (const OptionSpec& option : specs) {
        int n = 0;
        while (option.name[n] != '\0') {
            ++n;
        }
        name_width = n > name_width ? n : name_width;
    }
    std::fputs("Hyperparameters: one JSON object; every key is optional and no other key is "
               "accepted.\n",
               stdout);
    for (const OptionSpec& option : specs) {
        char line[512];
        Text text(line, sizeof line);
        text.add("  %-*s  ", name_width, option.name);
        add_expected(text, option);
        text.add(", default ");
        // The fallback is read through the member that matches the row's type, the same pairing
        // the bounds use in add_expected.
        switch (option.type) {
        case OptionType::boolean:
            text.add(option.fallback.boolean ? "true" : "false");
            break;
        case OptionType::integer:
            text.add("%lld", static_cast<long long>(option.fallback.integer));
            break;
        case OptionType::unsigned_integer:
            text.add("%llu", static_cast<unsigned long long>(option.fallback.unsigned_integer));
            break;
        case OptionType::real:
            add_real(text, option.fallback.real);
            break;
        }
        text.add(": %s\n", option.help);
        std::fputs(text.c_str(), stdout);
    }
}

} // namespace vek
