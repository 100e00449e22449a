// The progress bar on a terminal: sized to the terminal's width, measured again when the
// window is resized, and never as wide as the terminal, so that it never wraps into a
// new line per redraw. Checked piece by piece and with vek run in a pseudo-terminal.
#include "host/batch/progress.hpp"

#include "tests/support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vek::host {
namespace {

namespace fs = std::filesystem;

// Tries each width with a 34-character and a 59-character status. The limit is width - 1, and
// widths 0 and 1 leave no room at all, so the expected length is clamped at 0.
TEST(ProgressTerminal, BarLineNeverReachesTheLastColumn) {
    const std::vector<std::string> statuses = {
        "0/10 done, 0 solved, 0.0/s, ? left",
        "123456/1000000 done, 99999 solved, 1234.5/s, 123:45:06 left",
    };
    for (int width : {0, 1, 2, 10, 30, 40, 50, 64, 80, 120, 300}) {
        for (const std::string& status : statuses) {
            for (std::size_t done : {0, 3, 10}) {
                SCOPED_TRACE(std::to_string(width) + " " + status + " " + std::to_string(done));
                const std::string line = bar_line(status, done, 10, width);
                EXPECT_LE(static_cast<int>(line.size()), std::max(width - 1, 0));
                // A bar needs eight columns beyond the status: the 34-character status gets one
                // from width 43 on, the 59-character one from width 68. So 40 and 64 show a whole
                // status without a bar.
                const bool room_for_bar = static_cast<int>(status.size()) + 3 + 5 <= width - 1;
                EXPECT_EQ(line.front() == '[', room_for_bar) << line;
                if (static_cast<int>(status.size()) <= width - 1) {
                    // The status is whole at the end: the bar gives way first.
                    EXPECT_EQ(line.substr(line.size() - status.size()), status);
                }
                if (room_for_bar) {
                    // The opening bracket is at position 0, so the position of the closing one
                    // less 1 is the number of cells between them.
                    const std::size_t bar = line.find(']') - 1;
                    const auto filled = static_cast<std::size_t>(
                        std::count(line.begin(), line.begin() + 1 + bar, '#'));
                    // The division rounds down: with 12 cells and 3 of 10 done, 36 / 10 fills 3.
                    // The bar is therefore full only when everything is done.
                    EXPECT_EQ(filled, done * bar / 10);
                    EXPECT_LE(bar, 30u);
                }
            }
        }
    }
}

// The three sources give different widths (63, 50 and 80), so each result shows which one was
// used. A pipe stands for output that is not a terminal.
TEST(ProgressTerminal, WidthComesFromTheTerminalThenColumnsThenEighty) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 63;
    size.ws_row = 20;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);

    // The value is copied because setenv and unsetenv below may invalidate the pointer from
    // getenv. Afterwards the pointer is only compared with null, to tell an unset variable from an
    // empty one.
    const char* saved = std::getenv("COLUMNS");
    const std::string restore = saved ? saved : "";
    struct Case {
        int fd;
        const char* columns; // nullptr: unset
        int width;
    };
    // On the terminal COLUMNS is set too and must lose. On the pipe, zero, text and a negative
    // number count as no width and give 80.
    for (const Case& c :
         {Case{slave, "50", 63}, Case{pipe_fds[0], "50", 50}, Case{pipe_fds[0], nullptr, 80},
          Case{pipe_fds[0], "0", 80}, Case{pipe_fds[0], "wide", 80}, Case{pipe_fds[0], "-5", 80}}) {
        SCOPED_TRACE(std::string(c.fd == slave ? "terminal, COLUMNS=" : "pipe, COLUMNS=") +
                     (c.columns ? c.columns : "unset"));
        if (c.columns) {
            setenv("COLUMNS", c.columns, 1);
        } else {
            unsetenv("COLUMNS");
        }
        EXPECT_EQ(terminal_width(c.fd), c.width);
    }
    // The environment belongs to the whole process, so later tests would see a changed COLUMNS.
    // The loop uses EXPECT, not ASSERT, so a wrong width still reaches this point.
    if (saved) {
        setenv("COLUMNS", restore.c_str(), 1);
    } else {
        unsetenv("COLUMNS");
    }
    for (int fd : {master, slave, pipe_fds[0], pipe_fds[1]}) {
        close(fd);
    }
}

// Drops the terminal control sequences (ESC [ ... letter), which take no columns.
std::string visible(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\033' && i + 1 < s.size() && s[i + 1] == '[') {
            // Stops on the closing letter, which the loop's own increment then steps over: in ESC
            // [2Kab the index goes from 0 to 2, to K at 3, and on to a. A sequence cut off at the
            // end of the text is dropped whole.
            i += 2;
            while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) {
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// The pieces of terminal output between \r and \n, control sequences dropped.
std::vector<std::string> pieces(const std::string& output) {
    std::vector<std::string> out;
    std::string current;
    for (char c : visible(output)) {
        if (c == '\r' || c == '\n') {
            // Empty pieces are skipped, so \r\n ends one line without adding a blank one.
            if (!current.empty()) {
                out.push_back(current);
            }
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

// Runs vek as a child on a pseudo-terminal. A test calls start, may call read_until to wait for
// some output, then finish, which reads the rest and reaps the child; both readers append to
// output_. A pid_ or master_ of -1 means there is nothing to clean up.
class TerminalBatch : public test::ScratchDirTest {
protected:
    void TearDown() override {
        if (master_ >= 0) {
            close(master_);
        }
        // Still set when an assertion ended the test before finish. The check matters: kill with
        // -1 would signal every process this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        ScratchDirTest::TearDown();
    }

    // Starts a batch of slow, silent solves with standard error on a terminal of `width`
    // columns (standard output, the closing summary, goes elsewhere).
    void start(int width, int instances) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(width);
        size.ws_row = 24;
        // The child gets the terminal as its standard input, output and error; the parent keeps
        // the other end in master_.
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // The results file is named relative to the scratch directory. On failure the child
            // leaves through _exit, so that it never runs on into the rest of the test program;
            // finish reports the code.
            if (chdir(dir_.c_str()) != 0) {
                _exit(126);
            }
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            setenv("VEK_NOISY_SLEEP_MS", "30", 1);
            setenv("VEK_NOISY_SILENT", "1", 1);
            // With COLUMNS gone, the width can only come from the terminal or the default.
            unsetenv("COLUMNS");
            // Both ends of the range count: 20 instances are 0..19.
            const std::string seeds = "0.." + std::to_string(instances - 1);
            execl(VEK_TOOL, VEK_TOOL, "batch", "--plugin", VEK_NOISY_PLUGIN_PATH, "--variables",
                  "5", "--density", "1000", "--seeds", seeds.c_str(), "--jobs", "2", "--out",
                  "r.jsonl", static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Reads the terminal until `enough` says so or vek ends; returns false when vek ended.
    bool read_until(const std::function<bool()>& enough) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!enough() && std::chrono::steady_clock::now() < give_up) {
            pollfd p{master_, POLLIN, 0};
            // Waits at most a second at a time, so that the deadline is checked even while vek
            // writes nothing.
            if (poll(&p, 1, 1000) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                return false; // EIO: the terminal's other side is closed
            }
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads to the end before waiting, because a child blocked on a full terminal buffer would
    // never exit. Clearing pid_ keeps TearDown from signalling a number that may belong to another
    // process by then. Death by a signal gives -1.
    int finish() {
        read_until([] { return false; });
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static std::size_t bars(const std::string& output) {
        std::size_t n = 0;
        for (const std::string& p : pieces(output)) {
            n += p.find(" done, ") != std::string::npos ? 1 : 0;
        }
        return n;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string output_;
};

TEST_F(TerminalBatch, NoLineIsAsWideAsTheTerminal) {
    for (int width : {50, 80}) {
        SCOPED_TRACE(width);
        output_.clear();
        fs::remove(dir_ / "r.jsonl");
        start(width, 20);
        ASSERT_EQ(finish(), 0) << output_;
        // The next start overwrites master_, so this end is closed here; -1 keeps TearDown from
        // closing it twice.
        close(master_);
        master_ = -1;
        EXPECT_GE(bars(output_), 2u) << output_;
        EXPECT_NE(output_.find("20/20 done"), std::string::npos) << output_;
        for (const std::string& p : pieces(output_)) {
            EXPECT_LT(static_cast<int>(p.size()), width) << p;
        }
        if (width == 80) {
            EXPECT_NE(output_.find("[#"), std::string::npos) << "a bar at 80 columns";
        }
    }
}

TEST_F(TerminalBatch, ResizedTerminalIsMeasuredAgain) {
    // 80 solves of at least 30 ms, two at a time, take 1.2 s or more, which leaves time for
    // redraws after the resize.
    start(80, 80);
    ASSERT_TRUE(read_until([&] { return bars(output_) >= 2; })) << "vek ended before the resize";
    const std::size_t before = pieces(output_).size();
    winsize size{};
    size.ws_col = 40;
    size.ws_row = 24;
    // Setting the size on this end also makes the kernel send SIGWINCH to the terminal's
    // foreground processes.
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    ASSERT_EQ(finish(), 0) << output_;
    const std::vector<std::string> all = pieces(output_);
    // One redraw may have been on its way as the window changed.
    ASSERT_GT(all.size(), before + 2) << output_;
    // Starts one past the pieces already seen, to pass over that redraw; the assertion above
    // leaves at least two pieces to check.
    for (std::size_t i = before + 1; i < all.size(); ++i) {
        EXPECT_LT(all[i].size(), 40u) << all[i];
    }
}

} // namespace
} // namespace vek::host
