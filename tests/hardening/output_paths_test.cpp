// Output paths that a command once destroyed or misread: a device node renamed over, an
// input file replaced by the output, a named pipe replaced by a file, "-" taken as a file
// name. Every command that writes a file goes through the same checks.
#include "tests/support/process.hpp"
#include "tests/support/scratch_dir.hpp"
#include "tests/support/vek_run.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vek::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives the same empty string as an empty one, so a vanished file
// shows up as a difference from any text that is not empty.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat does not follow a symbolic link, so a link put in the path's place counts as a change of
// kind. A path that is gone gives 0, which equals none of the S_IF kinds, and the comparison in
// `still` then fails.
mode_t kind_of(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Reads the named pipe from before vek opens it until `stop`, keeping what arrives.
void drain(const std::string& fifo, std::string& got, std::atomic<bool>& stop) {
    // With O_NONBLOCK, opening for reading returns at once though nobody has the pipe open for
    // writing yet; a plain open would wait for a writer and could not notice `stop`.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            // No lock guards `got`: the test looks at it only after joining this thread.
            got.append(buffer, static_cast<std::size_t>(n));
        } else if (stop) {
            // `stop` is looked at only after a read that brought nothing; testing it before
            // reading would drop what vek wrote just before it exited.
            break;
        } else {
            // Reached both when no writer has the pipe open (read gives 0) and when one has but
            // nothing is waiting (read gives -1), so neither ends the loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    close(fd);
}

class OutputPaths : public ScratchDirTest {};

// The files are made once and shared by all rows, which run in order, so a row that damaged one
// would also upset later rows that use it.
TEST_F(OutputPaths, NothingIsDestroyedAndEachPathMeansWhatItSays) {
    const fs::path results = dir_ / "r.jsonl";
    ASSERT_EQ(run_vek(dir_, {"batch", "--quiet", "--variables", "8", "--density", "2000", "--seeds",
                             "0..1", "--out", results.string()})
                  .status,
              0);
    // Taken before any row runs, as the text that the refused reports must leave in place.
    const std::string results_text = contents(results);
    const fs::path instance = dir_ / "f.cnf";
    const std::string instance_text = "p cnf 3 1\n1 0\n";
    std::ofstream(instance) << instance_text;
    const fs::path linked = dir_ / "linked.jsonl";
    // A second name for the same file: comparing path strings would not show that writing here
    // overwrites the input.
    fs::create_hard_link(results, linked);
    const fs::path folder = dir_ / "folder";
    fs::create_directory(folder);
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A node of the full device (1, 7), made here so that nothing outside is at stake.
    const fs::path full = dir_ / "full";
    // Making a device node takes privileges; without them this is false and the rows marked
    // `needs_device` are skipped.
    const bool have_device = mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;

    const auto unchanged = [&](const fs::path& path, const std::string& text) {
        // The returned check runs long after this call, so it holds copies of the path and text.
        // EXPECT_TRUE on the comparison keeps whole file contents out of a failure message.
        return [path, text] { EXPECT_TRUE(contents(path) == text) << path << " was changed"; };
    };
    const auto still = [](const fs::path& path, mode_t kind) {
        return [path, kind] { EXPECT_EQ(kind_of(path), kind) << path << " was replaced"; };
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        // An empty string is found in any output, so such a row checks nothing here.
        const char* says; // in standard output or error
        std::function<void()> then;
        bool needs_device = false;
        bool reads_fifo = false;
    };
    const std::string r = results.string();
    const Case cases[] = {
        {"report over a device",
         {"report", r, "-o", full.string()},
         4,
         "is the disk or the device full",
         still(full, S_IFCHR),
         true},
        {"report over its input",
         {"report", r, "-o", r},
         2,
         "one of the command's inputs",
         unchanged(results, results_text)},
        {"report over a link to its input",
         {"report", r, "-o", linked.string()},
         2,
         "one of the command's inputs",
         unchanged(results, results_text)},
        {"report to standard output",
         {"report", r, "-o", "-"},
         0,
         "<!DOCTYPE html>",
         [&] { EXPECT_FALSE(fs::exists(dir_ / "-")); }},
        {"report into a named pipe",
         {"report", r, "-o", fifo.string()},
         0,
         "",
         still(fifo, S_IFIFO),
         false,
         true},
        {"report over a folder",
         {"report", r, "-o", folder.string()},
         2,
         "is a folder",
         still(folder, S_IFDIR)},
        {"solution over a device",
         {"solve", instance.string(), "--solution-out", full.string()},
         4,
         "is the disk or the device full",
         still(full, S_IFCHR),
         true},
        {"solution over the instance",
         {"solve", instance.string(), "--solution-out", instance.string()},
         2,
         "one of the command's inputs",
         unchanged(instance, instance_text)},
        {"solution to '-'",
         {"solve", instance.string(), "--solution-out", "-"},
         2,
         "'-' (standard output) cannot take it here",
         [&] { EXPECT_FALSE(fs::exists(dir_ / "-")); }},
        {"instance over a device",
         {"generate", "--variables", "10", "--density", "4200", "-o", full.string()},
         4,
         "is the disk or the device full",
         still(full, S_IFCHR),
         true},
        {"results over the instance",
         {"batch", "--quiet", instance.string(), "--out", instance.string()},
         2,
         "one of the command's inputs",
         unchanged(instance, instance_text)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_device && !have_device) {
            continue; // no device node can be made here (not root)
        }
        std::atomic<bool> stop = false;
        std::string piped;
        std::thread reader;
        if (c.reads_fifo) {
            reader = std::thread(drain, fifo.string(), std::ref(piped), std::ref(stop));
            // Opening a pipe for writing normally waits for a reader, so the thread gets time to
            // open its end first.
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // opened before vek
        }
        const ProcessRun run = run_vek(dir_, c.args);
        // Must come before the join, since `drain` leaves its loop only once this is set.
        stop = true;
        if (reader.joinable()) {
            reader.join();
            // The page went into the pipe and not to vek's own output, so it is looked for here
            // instead of through `says`.
            EXPECT_NE(piped.find("<!DOCTYPE html>"), std::string::npos) << piped.size();
        }
        const std::string said = run.out + run.err;
        EXPECT_EQ(run.status, c.status) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        c.then();
    }
}

} // namespace
} // namespace vek::test
