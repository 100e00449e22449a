// Models in v lines: what vek writes reads back, a solver's whole output is read for its
// s and v lines, and a broken model is refused with the line at fault.
#include "host/readers/competition_model.hpp"

#include "host/errors/errors.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace vek::host {
namespace {

TEST(CompetitionModel, WrittenLinesReadBack) {
    std::vector<std::uint8_t> model(200);
    for (std::size_t i = 0; i < model.size(); ++i) {
        // 7 leaves 1 when divided by 3, so this is true at indices 0, 3, 6 and so on: 67 of the
        // 200 variables are true and both signs occur throughout the lines.
        model[i] = (i * 7) % 3 == 0;
    }
    const std::string text = "s SATISFIABLE\n" + model_v_lines(model.data(), model.size());
    EXPECT_TRUE(is_competition_output(text));
    EXPECT_EQ(read_competition_model(text, model.size(), "m.sol"), model);
    // Each line may have at most 80 characters, its newline not counted. The walk steps to one
    // past each newline, so it relies on the last line ending in one too.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        EXPECT_LE(end - start, 80u);
        start = end + 1;
    }
}

TEST(CompetitionModel, ASolversOutputAndItsFaults) {
    // The two v lines form one model: -1, 2, 3 gives 0, 1, 1, with comment lines before and after
    // it ignored.
    EXPECT_EQ(read_competition_model("c solver 1.0\ns SATISFIABLE\nv -1 2\nv 3 0\nc done\n", 3,
                                     "out.txt"),
              (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_FALSE(is_competition_output("eJxjYGBgAAAABAAB"));
    struct Case {
        const char* text;
        const char* message;
    };
    // The instance has 3 variables, so 4 is just out of range. The long number is the smallest
    // 64-bit integer, whose negation does not fit the same type. A missing final 0 belongs to no
    // single line, so that message has no line number.
    const Case cases[] = {
        {"s UNSATISFIABLE\n", "out.txt:1: the output says 's UNSATISFIABLE', so it holds no model"},
        {"v 1 4 0\n", "out.txt:1: '4' is not a literal of the instance's 3 variables"},
        {"v 1 x 0\n", "out.txt:1: 'x' is not a literal of the instance's 3 variables"},
        {"v -9223372036854775808 0\n",
         "out.txt:1: '-9223372036854775808' is not a literal of the instance's 3 variables"},
        {"v 1 2\n", "out.txt: the 'v' lines are not ended by 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            read_competition_model(c.text, 3, "out.txt");
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(c.message)), c.message);
        }
    }
}

} // namespace
} // namespace vek::host
