// Typed options: an algorithm's hyperparameters as one table, read once into a struct.
//
// Each row names a key, its type, its default, its range and one help line, and the field
// of the algorithm's options struct that receives it:
//
//     struct WalkOptions { double noise; std::uint64_t max_flips; };
//     inline constexpr Option<WalkOptions> walk_options[] = {
//         real_option("noise", &WalkOptions::noise, 0.5, 0, 1, "probability of a random move"),
//         unsigned_option("max_flips", &WalkOptions::max_flips, 1000, 1, 1e9, "flips at most"),
//     };
//     const WalkOptions o = read_options(walk_options, hyperparameters_map);
//
// read_options starts from the defaults and takes each key the text gives. A real
// accepts any JSON number; an integer accepts an integer or a real with an integral value
// (1e6); a boolean only true or false. A key outside the table, a value of another type
// and a value outside its range are a Failure whose message names the key, the value and
// what was expected, for example
//     hyperparameters: "noise" is 2.5; expected a real number from 0 to 1
// print_options writes the table as the plug-in's help text.
#pragma once

#include "entry/hyperparameters/hyperparameters_map.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vek {

enum class OptionType : std::uint8_t { boolean, integer, unsigned_integer, real };

// A value of one option: the member of its type is the one that counts.
struct OptionValue {
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;
    double real = 0;
};

// One row of a table, without its field: what read_option_value and print_options use.
struct OptionSpec {
    const char* name;
    OptionType type;
    OptionValue fallback; // the default
    OptionValue low;      // the range, inclusive at both ends (not for a boolean)
    OptionValue high;
    const char* help;
};

// Takes a row and the value the text gives for its key; returns the value checked against
// the row's type and range (an integer converted for a real). Anything else is a Failure
// naming the key, the value and the type and range expected.
OptionValue read_option_value(const OptionSpec& option, const JsonRef& value);

// Takes the rows of a table and a map; a key of the map that no row names is a Failure
// naming that key and the keys of the table.
void refuse_unknown_keys(std::span<const OptionSpec> specs, const HyperparametersMap& map);

// Writes the table to standard output: a heading line, then one line per row with its
// key, type, default, range and help.
void print_option_specs(std::span<const OptionSpec> specs);

// One row of an options table for the struct Options: the option and the field it fills.
template <class Options>
struct Option {
    OptionSpec option;
    bool Options::*boolean = nullptr;
    std::int64_t Options::*integer = nullptr;
    std::uint64_t Options::*unsigned_integer = nullptr;
    double Options::*real = nullptr;
};

template <class Options>
constexpr Option<Options> boolean_option(const char* name, bool Options::*field, bool fallback,
                                         const char* help) {
    Option<Options> o{{name, OptionType::boolean, {}, {}, {}, help}};
    o.option.fallback.boolean = fallback;
    o.boolean = field;
    return o;
}

template <class Options>
constexpr Option<Options> integer_option(const char* name, std::int64_t Options::*field,
                                         std::int64_t fallback, std::int64_t low, std::int64_t high,
                                         const char* help) {
    Option<Options> o{{name, OptionType::integer, {}, {}, {}, help}};
    o.option.fallback.integer = fallback;
    o.option.low.integer = low;
    o.option.high.integer = high;
    o.integer = field;
    return o;
}

template <class Options>
constexpr Option<Options> unsigned_option(const char* name, std::uint64_t Options::*field,
                                          std::uint64_t fallback, std::uint64_t low,
                                          std::uint64_t high, const char* help) {
    Option<Options> o{{name, OptionType::unsigned_integer, {}, {}, {}, help}};
    o.option.fallback.unsigned_integer = fallback;
    o.option.low.unsigned_integer = low;
    o.option.high.unsigned_integer = high;
    o.unsigned_integer = field;
    return o;
}

template <class Options>
constexpr Option<Options> real_option(const char* name, double Options::*field, double fallback,
                                      double low, double high, const char* help) {
    Option<Options> o{{name, OptionType::real, {}, {}, {}, help}};
    o.option.fallback.real = fallback;
    o.option.low.real = low;
    o.option.high.real = high;
    o.real = field;
    return o;
}

namespace options_detail {

// Takes a row and a value of its type; stores the value in the row's field of `options`.
template <class Options>
void store(const Option<Options>& row, const OptionValue& value, Options& options) {
    switch (row.option.type) {
    case OptionType::boolean:
        options.*row.boolean = value.boolean;
        break;
    case OptionType::integer:
        options.*row.integer = value.integer;
        break;
    case OptionType::unsigned_integer:
        options.*row.unsigned_integer = value.unsigned_integer;
        break;
    case OptionType::real:
        options.*row.real = value.real;
        break;
    }
}

// The table's specs in a fixed-size array, for the functions that take specs alone.
template <class Options, std::size_t N>
struct Specs {
    OptionSpec rows[N];

    explicit Specs(const Option<Options> (&table)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            rows[i] = table[i].option;
        }
    }
};

} // namespace options_detail

// Takes a table and the map the host passed (null: none); returns the options struct with
// every field at its default, then at the value the map gives for its key. A key outside
// the table, a wrong type and a value outside its range are a Failure (see above).
template <class Options, std::size_t N>
Options read_options(const Option<Options> (&table)[N], const HyperparametersMap* map) {
    Options options{};
    for (const Option<Options>& row : table) {
        options_detail::store(row, row.option.fallback, options);
    }
    if (map == nullptr) {
        return options;
    }
    const options_detail::Specs<Options, N> specs(table);
    refuse_unknown_keys(specs.rows, *map);
    for (const Option<Options>& row : table) {
        if (const std::optional<JsonRef> value = map->find(row.option.name)) {
            options_detail::store(row, read_option_value(row.option, *value), options);
        }
    }
    return options;
}

// Takes a table; writes it as the plug-in's help text (see print_option_specs).
template <class Options, std::size_t N>
void print_options(const Option<Options> (&table)[N]) {
    const options_detail::Specs<Options, N> specs(table);
    print_option_specs(specs.rows);
}

} // namespace vek
