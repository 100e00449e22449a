/*
 * Converts between assignments held one byte per variable and the `v` line text that solvers
 * print. Writing packs signed literals into lines of bounded length and closes with 0; reading
 * goes line by line and word by word up to the first 0 and ignores the text after it. A caller can
 * test a text with is_competition_output, but the reader does not depend on that call and accepts
 * `v` lines without an `s` line.
 */
#include "host/readers/competition_model.hpp"

#include "challenges/satisfiability/text_form_error.hpp"
#include "host/errors/errors.hpp"

#include <charconv>

namespace vek::host {

std::string model_v_lines(const std::uint8_t* assignment, std::size_t length) {
    std::string out;
    std::string line = "v";
    for (std::size_t i = 0; i < length; ++i) {
        const std::string literal = (assignment[i] ? " " : " -") + std::to_string(i + 1);
        // 78 leaves room for the closing " 0" within 80. With all variables true, 1 to 28 bring
        // the line to 76 characters; " 29" would make it 79, so it opens the next line.
        if (line.size() + literal.size() > 78) {
            out += line + "\n";
            line = "v";
        }
        line += literal;
    }
    return out + line + " 0\n";
}

bool is_competition_output(std::string_view text) {
    for (std::size_t start = 0; start < text.size();) {
        // Without a final line feed find gives npos, and min turns that into the end of the text.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (line.size() >= 2 && (line[0] == 's' || line[0] == 'v') &&
            (line[1] == ' ' || line[1] == '\t')) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::vector<std::uint8_t> read_competition_model(std::string_view text, std::uint64_t variables,
                                                 const std::string& source) {
    std::vector<std::uint8_t> model(variables, 0);
    bool ended = false;
    std::uint64_t line_number = 0;
    for (std::size_t start = 0; start < text.size() && !ended;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        const std::string where = source + ":" + std::to_string(line_number) + ": ";
        if (line.rfind("s ", 0) == 0) {
            // The count drops trailing blanks and a carriage return: in "s SATISFIABLE\r" the last
            // index kept is 12, and 12 - 1 = 11 is the length of the word.
            const std::string_view status = line.substr(2, line.find_last_not_of(" \t\r") - 1);
            if (status != "SATISFIABLE") {
                throw InputError(where + "the output says 's " +
                                 satisfiability::TextFormError::one_line(std::string(status)) +
                                 "', so it holds no model to verify");
            }
            continue;
        }
        if (line.empty() || line[0] != 'v') {
            continue; // comments and whatever else a solver prints
        }
        line.remove_prefix(1);
        while (!line.empty()) {
            const std::size_t skip = line.find_first_not_of(" \t\r");
            if (skip == std::string_view::npos) {
                break;
            }
            line.remove_prefix(skip);
            const std::string_view word = line.substr(0, line.find_first_of(" \t\r"));
            line.remove_prefix(word.size());
            std::int64_t value = 0;
            const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
            // Negating in unsigned arithmetic gives INT64_MIN its magnitude 2^63, which a signed
            // negation could not hold.
            const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                                      : static_cast<std::uint64_t>(value);
            // The ptr test refuses words that only begin with a number, such as 12x.
            if (ec != std::errc() || ptr != word.data() + word.size() || magnitude > variables) {
                throw InputError(where + "'" +
                                 satisfiability::TextFormError::one_line(std::string(word)) +
                                 "' is not a literal of the instance's " +
                                 std::to_string(variables) + " variables");
            }
            if (value == 0) {
                ended = true;
                break;
            }
            // A variable named more than once keeps the sign of its last literal.
            model[magnitude - 1] = value > 0 ? 1 : 0;
        }
    }
    if (!ended) {
        throw InputError(source + ": the 'v' lines are not ended by 0 (a model cut short?)");
    }
    return model;
}

} // namespace vek::host
