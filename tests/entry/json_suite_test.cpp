// The public JSON parsing suite through the plug-in: a file is accepted exactly when it is
// a valid JSON text whose value is an object; implementation-defined files must only not
// crash or leak.
#include "tests/entry/plugin_fixture.hpp"
#include "tests/support/entry_call.hpp"
#include "tests/support/file_text.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vek::test {
namespace {

// Whether the first non-whitespace byte of a valid JSON text opens an object.
bool top_level_is_object(const std::string& text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return c == '{';
        }
    }
    return false;
}

TEST(JsonSuite, EveryFileIsAcceptedOrRejectedAsAnObjectReader) {
    const std::filesystem::path dir =
        std::filesystem::path(VEK_DATA_DIR) / "json-test-suite" / "test_parsing";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    const satisfiability::Challenge challenge = make_challenge(1, {});
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        const std::string text = test::slurp(entry.path());
        SCOPED_TRACE(name);
        reset_tracking();
        const EntryOutcome result = call_entry(plugin().entry_point(), challenge, text);
        expect_clean_allocator(0);
        const bool accepted = !result.failed;
        EXPECT_EQ(accepted, !result.reports.empty()); // the solver runs exactly when accepted
        if (name[0] == 'y') {
            EXPECT_EQ(accepted, top_level_is_object(text));
        } else if (name[0] == 'n') {
            EXPECT_FALSE(accepted);
        }
        ++checked;
    }
    EXPECT_GT(checked, 300);
}

} // namespace
} // namespace vek::test
