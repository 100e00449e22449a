// The files of a new plug-in project: which names can name an algorithm, that every file
// names the algorithm and no placeholder is left, and that the README's commands name the
// kit's folder as one shell word.
#include "host/kit/new_project.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek::host::kit {
namespace {

// algorithm_name_problem gives back an empty optional for a name it accepts and a message for one
// it refuses. The expected text is matched as a part of that message, so a row may hold a long
// piece or just the telling words.
TEST(NewProject, AlgorithmNamesAreLowerCaseIdentifiersOfTheirOwn) {
    struct Case {
        std::string name;
        std::string problem; // empty: accepted
    };
    // The rows of 64 and 65 letters put the length limit between them. 'Walker' breaks the rule
    // for the first letter and the one for later characters, and the row fixes that the first is
    // reported.
    const std::vector<Case> cases = {
        {"walker", ""},
        {"walk_sat2", ""},
        {"a", ""},
        {std::string(64, 'w'), ""},
        {"", "the algorithm's name is empty"},
        {std::string(65, 'w'), "is longer than 64 characters"},
        {"Walker", "'Walker' does not start with a lower-case letter"},
        {"2walk", "'2walk' does not start with a lower-case letter"},
        {"_walk", "'_walk' does not start with a lower-case letter"},
        {"walk-sat", "'walk-sat' holds '-': use lower-case letters, digits and '_'"},
        {"walk sat", "'walk sat' holds ' '"},
        {"walK", "'walK' holds 'K'"},
        {"walk/../x", "holds '/'"},
        {"walk__sat", "has a doubled or final '_'"},
        {"walk_", "has a doubled or final '_'"},
        {"new", "'new' is a C++ keyword or a namespace of the kit"},
        {"namespace", "is a C++ keyword"},
        {"xor_eq", "is a C++ keyword"},
        {"kelvane", "'kelvane' is a C++ keyword or a namespace of the kit"},
        {"satisfiability", "a namespace of the kit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> problem = algorithm_name_problem(c.name);
        if (c.problem.empty()) {
            // The text after << is evaluated on failure alone, when problem holds a value, so an
            // empty optional is not dereferenced.
            EXPECT_FALSE(problem) << *problem;
        } else {
            // Fatal, because the next line dereferences problem.
            ASSERT_TRUE(problem);
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
}

TEST(NewProject, EveryFileNamesTheAlgorithmAndNoPlaceholderIsLeft) {
    const std::vector<ProjectFile> files = new_project_files("walker", "/opt/vek/lib/cmake/vek");
    std::vector<std::string> paths;
    for (const ProjectFile& f : files) {
        SCOPED_TRACE(f.path);
        paths.push_back(f.path);
        EXPECT_NE(f.text.find("walker"), std::string::npos);
        // A '@' anywhere counts as a placeholder left over, so no generated text may use the
        // character for anything else.
        EXPECT_EQ(f.text.find('@'), std::string::npos);
    }
    // The order is compared too: the README test takes files.back() as the README.
    EXPECT_EQ(paths, (std::vector<std::string>{"CMakeLists.txt", "mod.hpp", "options.hpp",
                                               "mod.cpp", "README.md"}));
}

TEST(NewProject, TheReadmeHasThreeCommandsWithTheKitAsOneShellWord) {
    struct Case {
        std::string kit;
        std::string word;
    };
    // Inside single quotes the shell leaves spaces and '$' alone, but a quote ends the word. In
    // the last row it's therefore written as close, escaped quote, reopen: it's becomes it'\''s.
    const std::vector<Case> cases = {
        {"/opt/vek/lib/cmake/vek", "/opt/vek/lib/cmake/vek"},
        {"/home/a b/kit", "'/home/a b/kit'"},
        {"/tmp/it's/$kit", "'/tmp/it'\\''s/$kit'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kit);
        const std::vector<ProjectFile> files = new_project_files("walker", c.kit);
        const std::vector<std::string> commands = readme_commands(files.back().text);
        ASSERT_EQ(commands.size(), 3u);
        EXPECT_EQ(commands[0], "cmake -S . -B build -Dvek_DIR=" + c.word);
        // rfind from position 0 matches at the start or not at all, so this is a prefix test and
        // the arguments after the two plug-ins are left open.
        EXPECT_EQ(commands[2].rfind("vek compare libkelvane.so build/libwalker.so ", 0), 0u)
            << commands[2];
    }
}

} // namespace
} // namespace vek::host::kit
