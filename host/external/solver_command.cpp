/*
 * Turns the text of a --solver option into a checked template, and the template into an argument
 * vector for one run. parse_solver_option refuses a bad name or placeholder before it splits the
 * command, and command_arguments fills in the values later. Words are split before values go in,
 * so a path with blanks stays one argument. In shell mode the shell does the splitting, so there
 * the values are quoted instead.
 */
#include "host/external/solver_command.hpp"

#include "host/core/shell_words.hpp"
#include "host/errors/errors.hpp"

#include <cassert>
#include <cmath>
#include <cstdio>

namespace vek::host {

namespace {

// expand_placeholders spells out the same three names with their braces. A name added only here
// would pass the check and then reach the solver unreplaced.
constexpr std::string_view placeholder_names[] = {"file", "seed", "timeout"};

// Plain ASCII ranges, so the locale has no say in which names are accepted.
bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

} // namespace

std::vector<std::string> split_command(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Separate from word being empty, so that '' or "" still gives an empty argument.
    bool in_word = false;
    // Throws on each call, so the code after a call may rely on the condition it tested.
    const auto fail = [&](const char* what) {
        throw InputError("--solver command \"" + std::string(text) + "\": " + what +
                         " (quote as in a shell: '...', \"...\" or \\)");
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word) {
                words.push_back(word);
                word.clear();
                in_word = false;
            }
        } else if (c == '\'') {
            in_word = true;
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos) {
                fail("a ' is not closed");
            }
            // Lands on the closing quote, which the loop's ++i then passes. The word stays open:
            // a'b c'd gives the single word ab cd.
            word.append(text.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '"') {
            in_word = true;
            for (++i;; ++i) {
                if (i >= text.size()) {
                    fail("a \" is not closed");
                }
                if (text[i] == '"') {
                    break;
                }
                // Before any other byte the backslash is kept: "a\$b" gives a$b, but "a\xb" stays
                // a\xb. An escaped line end adds nothing to the word.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::string_view("\"\\$`\n").find(text[i + 1]) != std::string_view::npos) {
                    ++i;
                    if (text[i] == '\n') {
                        continue;
                    }
                }
                word += text[i];
            }
        } else if (c == '\\') {
            if (i + 1 >= text.size()) {
                fail("it ends in a \\");
            }
            ++i;
            // An escaped line end joins two lines and does not start a word by itself.
            if (text[i] != '\n') {
                word += text[i];
                in_word = true;
            }
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) {
        words.push_back(word);
    }
    if (words.empty()) {
        fail("it names no program");
    }
    return words;
}

SolverCommand parse_solver_option(const std::string& text, bool shell) {
    // Only the first = separates, so the command may hold more of them: a=b --x=1 {file} has the
    // name a and the command b --x=1 {file}.
    const std::size_t equals = text.find('=');
    const std::string advice = " (give --solver 'NAME=COMMAND', e.g. --solver "
                               "'picosat=picosat {file}')";
    if (equals == std::string::npos) {
        throw InputError("--solver \"" + text + "\" has no NAME=" + advice);
    }
    SolverCommand command;
    command.name = text.substr(0, equals);
    command.text = text.substr(equals + 1);
    command.shell = shell;
    bool name_ok = !command.name.empty() && command.name.size() <= 64;
    for (const char c : command.name) {
        name_ok = name_ok && name_char(c);
    }
    if (!name_ok) {
        throw InputError("--solver name \"" + command.name +
                         "\" must be 1 to 64 letters, digits, '.', '_', '+' or '-'" + advice);
    }
    bool has_file = false;
    // Looks at each opening brace, also with --shell, so ${HOME} in a shell command is refused. A
    // brace that is not closed leaves inside empty, which matches no name and is refused too.
    for (std::size_t at = command.text.find('{'); at != std::string::npos;
         at = command.text.find('{', at + 1)) {
        const std::size_t end = command.text.find('}', at);
        const std::string_view inside =
            end == std::string::npos ? std::string_view()
                                     : std::string_view(command.text).substr(at + 1, end - at - 1);
        bool known = false;
        for (const std::string_view name : placeholder_names) {
            known = known || inside == name;
        }
        if (!known) {
            throw InputError("--solver command \"" + command.text + "\" holds \"" +
                             command.text.substr(at, end == std::string::npos ? 1 : end - at + 1) +
                             "\", which is not one of {file}, {seed} or {timeout}");
        }
        has_file = has_file || inside == "file";
    }
    if (!has_file) {
        throw InputError("--solver command \"" + command.text +
                         "\" has no {file}, where the instance's DIMACS file goes" + advice);
    }
    // Done for shell commands too: they run from text, but identify_solver reads the first word,
    // and split_command ensures there is one.
    command.words = split_command(command.text);
    return command;
}

std::uint32_t solver_seed(const satisfiability::Seed& seed) {
    std::uint32_t value = 0;
    // Byte 3 goes in first and ends up highest: bytes 1, 2, 0, 0 give 2 * 256 + 1 = 513.
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | seed[static_cast<std::size_t>(i)];
    }
    return value & 0x7fffffffU;
}

std::string timeout_word(double timeout_seconds) {
    // Negated so that NaN, which fails every comparison, counts as no limit along with zero and
    // negative values.
    if (!(timeout_seconds > 0)) {
        return "0";
    }
    char text[64];
    // Rounding up keeps a short limit from turning into 0, which means none: 0.2 gives 1, and 2.5
    // gives 3.
    std::snprintf(text, sizeof text, "%.0f", std::ceil(timeout_seconds));
    return text;
}

// Goes over the template once and appends values straight to the result, so a file path that
// happens to contain {seed} is not expanded again.
std::string expand_placeholders(std::string_view text, const Placeholders& values, bool quote) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::string* value = nullptr;
        std::size_t length = 0;
        for (const auto& [name, v] : {std::pair{std::string_view("{file}"), &values.file},
                                      std::pair{std::string_view("{seed}"), &values.seed},
                                      std::pair{std::string_view("{timeout}"), &values.timeout}}) {
            if (text.substr(i, name.size()) == name) {
                value = v;
                length = name.size();
            }
        }
        if (value != nullptr) {
            out += quote ? shell_quoted(*value) : *value;
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::vector<std::string> command_arguments(const SolverCommand& command,
                                           const Placeholders& values) {
    assert(!command.words.empty());
    if (command.shell) {
        return {"/bin/sh", "-c", expand_placeholders(command.text, values, true)};
    }
    std::vector<std::string> arguments;
    for (const std::string& word : command.words) {
        arguments.push_back(expand_placeholders(word, values, false));
    }
    return arguments;
}

} // namespace vek::host
