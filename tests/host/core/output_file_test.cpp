// What OutputFile leaves behind a regular path: the new text under the old permissions, a
// symbolic link still pointing where it did, and nothing at all from a write that was
// never committed.
#include "host/core/output_file.hpp"

#include "tests/support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vek::host {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OutputFileTest : public test::ScratchDirTest {};

TEST_F(OutputFileTest, ARegularPathIsReplacedWholeAndKeepsWhatItWas) {
    const fs::path file = dir_ / "page.html";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path link = dir_ / "link.html";
    fs::create_symlink(file, link);
    struct Case {
        const char* name;
        fs::path path;
        bool commit;
        const char* expected; // the text of `file` afterwards
    };
    const Case cases[] = {
        {"the file itself", file, true, "new 1"},
        {"a link to it", link, true, "new 2"},
        {"a write never committed", file, false, "new 2"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            OutputFile out(c.path.string(), {"the page", false, false, {}});
            out.open() << "new " << ++round;
            if (c.commit) {
                out.commit();
            }
        }
        EXPECT_EQ(contents(file), c.expected);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // Nothing but the file and the link: no temporary left beside them.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
    }
}

} // namespace
} // namespace vek::host
