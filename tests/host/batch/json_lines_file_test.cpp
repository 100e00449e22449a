// The JSON Lines file that batches and comparisons append to: which contents it takes
// (its own lines, a torn last object, which it drops; a whole last line without its
// newline, which it keeps) and which it refuses untouched; appends after each.
#include "host/batch/json_lines_file.hpp"
#include "host/errors/errors.hpp"
#include "tests/support/scratch_dir.hpp"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vek::host {
namespace {

// The lines of this test's files: JSON objects with a key "k".
bool belongs(const std::string& line) {
    // The overload taking an error code reports a parse failure in ec instead of throwing, so a
    // torn line simply does not belong.
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(line, ec);
    // The order matters: as_object throws on a value of another kind, so a bare 42 must be turned
    // away by is_object first.
    return !ec && v.is_object() && v.as_object().contains("k");
}

const JsonLinesRole role = {"the test file", "test", "test lines", "test file", "use another"};

class JsonLinesFileTest : public test::ScratchDirTest {
protected:
    std::string path() const { return (dir_ / "f.jsonl").string(); }
    void write(const std::string& content) const {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before a JsonLinesFile opens the path; truncation removes what the previous case left.
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << content;
    }
    std::string read() const {
        std::ifstream in(path(), std::ios::binary);
        std::stringstream s;
        // An empty file inserts nothing and sets the stream's fail bit, but str() still gives the
        // empty string that the comparisons need.
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(JsonLinesFileTest, TakesItsLinesDropsATornEndAndRefusesTheRestUntouched) {
    struct Case {
        const char* name;
        std::string content;
        bool accepted;
        std::size_t lines;
        std::string after_append; // the content once {"k":2} was appended
    };
    const std::string a = R"({"k":1})";
    // Blank lines stay in the file but are not counted. For a torn end, the first object and its
    // newline stay, the fragment goes, and {"k":2} starts where the fragment began. Refused cases
    // leave after_append empty because it is not read for them.
    const Case cases[] = {
        {"empty", "", true, 0,
         R"({"k":2})"
         "\n"},
        {"lines", a + "\n" + a + "\n", true, 2,
         a + "\n" + a + "\n" +
             R"({"k":2})"
             "\n"},
        {"blank lines between", a + "\n\n \n" + a + "\n", true, 2,
         a + "\n\n \n" + a + "\n" +
             R"({"k":2})"
             "\n"},
        {"a whole last line without its newline", a + "\n" + a, true, 2,
         a + "\n" + a + "\n" +
             R"({"k":2})"
             "\n"},
        {"a torn last object", a + "\n" + R"({"k":)", true, 1,
         a + "\n" +
             R"({"k":2})"
             "\n"},
        {"a torn object alone", R"({"k)", true, 0,
         R"({"k":2})"
         "\n"},
        {"a foreign line", a + "\nnotes\n", false, 0, ""},
        {"a foreign object",
         a + "\n" +
             R"({"j":1})"
             "\n",
         false, 0, ""},
        {"a foreign last line without newline", a + "\nnotes", false, 0, ""},
        {"a whole foreign object at the end", a + "\n" + R"({"j":1})", false, 0, ""},
        {"a bare number", "42", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.content);
        if (!c.accepted) {
            EXPECT_THROW(JsonLinesFile(path(), role, belongs), InputError);
            // Throwing is not enough: the bytes must be the ones written above, even where an
            // accepted line precedes the foreign one.
            EXPECT_EQ(read(), c.content);
            continue;
        }
        {
            // The inner scope destroys the file object before the content is read back and before
            // the next case rewrites the path.
            JsonLinesFile file(path(), role, belongs);
            EXPECT_EQ(file.lines().size(), c.lines);
            boost::json::object o;
            o["k"] = 2;
            // The returned text has no newline, while the file gains one after it.
            EXPECT_EQ(file.append(o), R"({"k":2})");
            file.sync();
        }
        EXPECT_EQ(read(), c.after_append);
    }
}

TEST_F(JsonLinesFileTest, OneWriterAtATimeAndNoDevices) {
    write("");
    // This object must stay alive through the second construction, since it is what keeps the file
    // in use.
    const JsonLinesFile first(path(), role, belongs);
    try {
        JsonLinesFile second(path(), role, belongs);
        ADD_FAILURE() << "a second writer was let in";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("in use by another test"), std::string::npos)
            << e.what();
    }
    // The device can be opened and written like a file but would swallow each line, so a
    // successful open cannot be the test for acceptance.
    EXPECT_THROW(JsonLinesFile("/dev/null", role, belongs), InputError);
    EXPECT_THROW(JsonLinesFile(dir_.string(), role, belongs), InputError);
}

} // namespace
} // namespace vek::host
