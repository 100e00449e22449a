// Small inputs built to make the vek parent take gigabytes, or wait for ever: each is
// refused (or ends at its time limit) with a message that says why, and the peak memory
// of the whole vek process stays within a bound that the attack once passed many times
// over. The inputs are made here, compressed with the libraries the reader decodes.
#include "tests/support/address_sanitizer.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vek::test {
namespace {

std::string zstd_of(const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
}

std::string xz_of(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    std::size_t used = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(
                  0, LZMA_CHECK_CRC32, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
                  text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &used, out.size()),
              LZMA_OK);
    out.resize(used);
    return out;
}

// Takes an xz file of one block; returns it with the block header's dictionary size set
// to 4 GiB and the header's CRC32 made to match: what a decoder without a memory limit
// fills as far as the content goes.
std::string with_4_gib_dictionary(std::string xz) {
    constexpr std::size_t header = 12; // the stream header comes first
    const std::size_t header_size = (static_cast<unsigned char>(xz[header]) + 1) * 4;
    const auto flags = static_cast<unsigned char>(xz[header + 1]);
    std::size_t at = header + 2;
    const auto skip_number = [&] {
        while ((static_cast<unsigned char>(xz[at++]) & 0x80) != 0) {
        }
    };
    if ((flags & 0x40) != 0) {
        skip_number(); // compressed size
    }
    if ((flags & 0x80) != 0) {
        skip_number(); // uncompressed size
    }
    EXPECT_EQ(xz[at], 0x21); // LZMA2
    EXPECT_EQ(xz[at + 1], 1);
    xz[at + 2] = 40; // the dictionary size 4 GiB - 1
    const std::size_t crc_at = header + header_size - 4;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(xz.data() + header), crc_at - header));
    for (int i = 0; i < 4; ++i) {
        xz[crc_at + i] = static_cast<char>(crc >> (8 * i));
    }
    return xz;
}

// A zstd frame whose header asks for a 2 GiB window, with one raw block of the text.
std::string zstd_with_2_gib_window(const std::string& text) {
    std::string frame("\x28\xb5\x2f\xfd", 4);
    frame += '\0';                       // no content size, no checksum, not a single segment
    frame += static_cast<char>(21 << 3); // window 2^(10 + 21)
    const std::uint32_t block = static_cast<std::uint32_t>(text.size()) << 3 | 1; // raw, last
    frame += static_cast<char>(block & 0xff);
    frame += static_cast<char>(block >> 8 & 0xff);
    frame += static_cast<char>(block >> 16 & 0xff);
    return frame + text;
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

struct Measured {
    ProcessRun run;
    std::uint64_t peak_kib = 0;
};

// Runs vek with the arguments and extra environment, ended after a minute at the most;
// returns how it ended and the peak resident memory of vek and every process it waited
// for (the rusage that /usr/bin/time reports).
Measured run_measured(const std::vector<std::string>& args,
                      const std::vector<std::string>& environment = {}) {
    std::vector<std::string> words = {"/usr/bin/env"};
    words.insert(words.end(), environment.begin(), environment.end());
    for (const char* w :
         {"/usr/bin/time", "-f", "vek-peak-kib %M", "/usr/bin/timeout", "60", VEK_TOOL}) {
        words.emplace_back(w);
    }
    words.insert(words.end(), args.begin(), args.end());
    Measured m;
    m.run = run_program(words);
    const std::size_t at = m.run.err.rfind("vek-peak-kib ");
    EXPECT_NE(at, std::string::npos) << m.run.err;
    if (at != std::string::npos) {
        m.peak_kib = std::stoull(m.run.err.substr(at + 13));
    }
    return m;
}

class InputBombs : public ScratchDirTest {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Writes the text into the named pipe without end, from when vek opens it until vek has
// gone (the write then fails), or until `stop`.
void feed_endlessly(const std::string& fifo, const std::string& text, std::atomic<bool>& stop) {
    int fd = -1;
    while (fd < 0 && !stop) {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); // ENXIO: no reader yet
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (fd < 0) {
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    while (!stop && ::write(fd, text.data(), text.size()) > 0) {
    }
    close(fd);
}

TEST_F(InputBombs, AreRefusedWithinBoundedMemory) {
    signal(SIGPIPE, SIG_IGN); // the feeding thread learns of vek's end from its write
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string comments = repeated("c an endless comment\n", 4096);

    struct Case {
        const char* name;
        std::vector<std::string> args; // the instance path is the last
        std::vector<std::string> environment;
        int status;
        const char* says;
        std::uint64_t peak_mib;    // what the whole vek process may reach
        bool endless_feed = false; // the pipe is written without end while vek runs
    };
    const std::string plugin = VEK_FLOOD_PLUGIN_PATH;
    const Case cases[] = {
        // `{` and 512 MiB of blank space: once held whole as text.
        {"json-blank-space",
         {"solve", write("blank.json.zst", zstd_of("{" + std::string(512 << 20, ' ')))},
         {},
         2,
         "malformed JSON",
         64},
        // 10 million clauses of JSON under a limit of 64 MiB: once parsed into a document
        // of them all, several times the instance, before anything was judged.
        {"json-beyond-memory-limit",
         {"solve", "--memory-limit", "64M",
          write("large.json.zst", zstd_of("{\"seed\": \"" + std::string(64, '0') +
                                          "\", \"num_variables\": 1, \"clauses\": [" +
                                          repeated("[1], ", 10'000'000) + "[1]]}"))},
         {},
         2,
         "MiB of memory that the instance may take; refused before reading on",
         256},
        // 8 million clauses after a header that declares one: once all read first.
        {"clauses-beyond-header",
         {"solve", write("excess.cnf.zst", zstd_of("p cnf 1 1\n" + repeated("1 0\n", 1 << 23)))},
         {},
         2,
         "a clause beyond the 1 clauses that the header on line 1 declares",
         64},
        // An xz header asking for a 4 GiB dictionary, before 128 MiB of content: the
        // dictionary once grew as far as the content went.
        {"xz-dictionary",
         {"solve",
          write("dict.cnf.xz", with_4_gib_dictionary(xz_of("p cnf 1 1\n1 0\nc " +
                                                           std::string(128 << 20, 'x') + "\n")))},
         {},
         2,
         "MiB of memory (the dictionary its header asks for), more than the limit of 256 MiB",
         64},
        {"zstd-window",
         {"solve", write("window.cnf.zst", zstd_with_2_gib_window("p cnf 1 1\n1 0\n"))},
         {},
         2,
         "asks for a window larger than the limit of 128 MiB",
         64},
        // A header within the machine's memory but not within --memory-limit, and 3
        // million clauses: once all read before the count was judged.
        {"beyond-memory-limit",
         {"solve", "--memory-limit", "64M",
          write("large.cnf.zst", zstd_of("p cnf 10 100000000\n" + repeated("1 0\n", 3'000'000)))},
         {},
         2,
         "refused before reading on",
         64},
        // A pipe that never ends, and one that nobody opens: once read (or waited for)
        // for ever, whatever --timeout said.
        {"endless-pipe",
         {"solve", "--timeout", "2", fifo},
         {},
         4,
         "was not read within the time limit of 2 s",
         64,
         true},
        {"unopened-pipe",
         {"solve", "--timeout", "1", fifo},
         {},
         4,
         "was not read within the time limit of 1 s",
         64},
        // 20,000 reports of 10^5 bytes: once all held, 2 GB.
        {"report-flood",
         {"solve", "--plugin", plugin, write("wide.cnf", "p cnf 100000 0\n")},
         {"VEK_FLOOD=many"},
         4,
         "the reports reach more than",
         384},
        // One report of 10^9 bytes for a 50-variable file in a batch: once accepted up
        // to 2^31 - 2 bytes.
        {"report-beyond-variables",
         {"batch", "--quiet", "--plugin", plugin, "--out", (dir_ / "r.jsonl").string(),
          write("narrow.cnf", "p cnf 50 1\n1 0\n")},
         {"VEK_FLOOD=long"},
         0,
         "",
         64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> stop = false;
        std::thread feeder;
        if (c.endless_feed) {
            feeder = std::thread(feed_endlessly, fifo, comments, std::ref(stop));
        }
        const Measured m = run_measured(c.args, c.environment);
        stop = true;
        if (feeder.joinable()) {
            feeder.join();
        }
        const std::string said = m.run.out + m.run.err;
        EXPECT_EQ(m.run.status, c.status) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        if (!under_address_sanitizer) { // its shadow memory and quarantine come on top
            EXPECT_LT(m.peak_kib, c.peak_mib << 10) << m.peak_kib / 1024 << " MiB";
        }
    }
    // The batch's record says why its report was refused.
    std::ifstream results(dir_ / "r.jsonl");
    const std::string record((std::istreambuf_iterator<char>(results)),
                             std::istreambuf_iterator<char>());
    EXPECT_NE(record.find("declares 1000000000 bytes, more than its limit of 50"),
              std::string::npos)
        << record;
}

} // namespace
} // namespace vek::test
