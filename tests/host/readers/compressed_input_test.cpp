// Instance files in every form researchers keep them: plain, gzip, xz, bzip2 and zstd
// (told by their first bytes, whatever their names), through a named pipe, and the
// messages for streams that are cut short, damaged, or not DIMACS at all.
#include "host/readers/input_stream.hpp"
#include "host/readers/instance_io.hpp"

#include "tests/support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vek::host {
namespace {

namespace fs = std::filesystem;

// Encodes small and large instance texts in memory with the compression libraries themselves,
// stores the bytes in the scratch directory or sends them through a named pipe, and checks what
// the readers make of them. The encoders share one signature, text in and stream out, so that
// tables of Form can run the same check over several formats. Good streams are judged by their
// clauses and seeds, broken ones by the text of the InputError. The test of deep damage reads
// through InputStream directly, below the parser.
std::string gzip(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // wrapper.
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after deflateInit2. With that
    // much room a single deflate call with Z_FINISH completes the stream.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the unused rest of the bound, whose zero bytes would otherwise follow the stream as
    // padding.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string xz(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    // Goes in as the position to write at and comes out as the stream's length.
    std::size_t used = 0;
    lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                            reinterpret_cast<std::uint8_t*>(out.data()), &used, out.size());
    out.resize(used);
    return out;
}

std::string bzip2(const std::string& text) {
    // Room for the worst case, since incompressible input grows: 1000 bytes of text get 1000 + 10
    // + 600 = 1610.
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    unsigned int used = static_cast<unsigned int>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &used, const_cast<char*>(text.data()),
                             static_cast<unsigned int>(text.size()), 9, 0, 0);
    out.resize(used);
    return out;
}

std::string zstd(const std::string& text) {
    std::string out(ZSTD_compressBound(text.size()), '\0');
    // ZSTD_compress adds no content checksum by default, so these streams carry less to detect
    // damage with than those of zstd_checked below.
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
}

// Copies the clauses into plain vectors, which compare directly with the literal lists in the
// tests.
std::vector<std::vector<int>> clauses_of(const satisfiability::Challenge& c) {
    std::vector<std::vector<int>> out;
    for (const auto& clause : c.clauses) {
        out.emplace_back(clause.begin(), clause.end());
    }
    return out;
}

class CompressedInput : public test::ScratchDirTest {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the path is returned. Writing a name again replaces the earlier content.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Reads the bytes through a named pipe, as `generate | solve /dev/stdin` does.
    satisfiability::Challenge through_pipe(const std::string& bytes) {
        const std::string path = (dir_ / "pipe").string();
        // An earlier call in the same test leaves its pipe behind, and mkfifo fails on a path that
        // exists.
        fs::remove(path);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        // Opening a pipe blocks until its other end is opened too, so writing and reading need two
        // threads.
        std::thread writer([&] { std::ofstream(path, std::ios::binary) << bytes; });
        try {
            satisfiability::Challenge c = read_instance_file(path);
            writer.join();
            return c;
        } catch (...) {
            // Destroying a thread that is still joinable ends the program, so the failing path
            // must join as well before it passes the error on.
            writer.join();
            throw;
        }
    }
};

struct Form {
    const char* name;
    std::string (*encode)(const std::string&);
};
const Form forms[] = {{"plain", [](const std::string& t) { return t; }},
                      {"gzip", gzip},
                      {"xz", xz},
                      {"bzip2", bzip2},
                      {"zstd", zstd}};

TEST_F(CompressedInput, EveryFormAndAPipeGiveTheSameChallenge) {
    std::string big = "p cnf 3000 20000\n";
    // The remainders keep each variable within the header's 1 to 3000: i = 1 gives "2 -8 14 0".
    for (int i = 0; i < 20000; ++i) {
        big += std::to_string(i % 3000 + 1) + " -" + std::to_string((i * 7) % 3000 + 1) + " " +
               std::to_string((i * 13) % 3000 + 1) + " 0\n";
    }
    // The first text yields {1, -2, 3}, {-4} and an empty clause, the three its header declares;
    // the second is JSON; the third has no seed line.
    const std::string inputs[] = {
        "c seed 0100000000000000000000000000000000000000000000000000000000000002\n"
        "p cnf 4 3\n1 -2\n 3 0 -4 0\n0\n",
        "{\"seed\": \"00000000000000000000000000000000000000000000000000000000000000ff\", "
        "\"num_variables\": 3, \"clauses\": [[1, -2], [3]]}",
        big, // many blocks of compressed and plain input
    };
    for (const std::string& text : inputs) {
        // The plain file is the reference, so this test shows that the forms agree, not that the
        // clauses themselves are right.
        const satisfiability::Challenge expected = read_instance_file(write("plain.cnf", text));
        for (const Form& form : forms) {
            SCOPED_TRACE(std::string(form.name) + " of " + text.substr(0, 20));
            const std::string bytes = form.encode(text);
            // The name says nothing: the first bytes decide.
            for (const satisfiability::Challenge& c :
                 {read_instance_file(write("instance.txt", bytes)), through_pipe(bytes)}) {
                EXPECT_EQ(c.num_variables, expected.num_variables);
                EXPECT_EQ(c.seed, expected.seed);
                EXPECT_EQ(clauses_of(c), clauses_of(expected));
            }
        }
    }
}

// The second clause exists only in the second gzip member, so a reader that stopped at the first
// stream's end would miss it.
TEST_F(CompressedInput, ConcatenatedStreamsContinueTheText) {
    const std::string path = write("two.gz", gzip("p cnf 2 2\n1 0\n") + gzip("-2 0\n"));
    EXPECT_EQ(clauses_of(read_instance_file(path)), (std::vector<std::vector<int>>{{1}, {-2}}));
}

TEST_F(CompressedInput, BrokenStreamsNameTheFileTheFormatAndTheOffset) {
    const std::string text = "p cnf 3 2\n1 -2 0\n3 0\n";
    struct Case {
        const char* name;
        std::string bytes;
        const char* message; // what follows "<path>: "
    };
    std::string bad_crc = gzip(text);
    // The trailer is four bytes of CRC and four of length, so size - 6 is the CRC's third byte:
    // the text still decodes in full and only the check fails.
    bad_crc[bad_crc.size() - 6] ^= 1; // the CRC-32 in the gzip trailer
    std::string bad_xz = xz(text);
    bad_xz[bad_xz.size() / 2] ^= 0x55;
    std::string bad_bzip2 = bzip2(text);
    // A bzip2 stream ends in a 32-bit CRC and at most seven bits of fill, so the third byte from
    // the end lies within the CRC.
    bad_bzip2[bad_bzip2.size() - 3] ^= 0x55;
    // Each cut keeps the format's leading signature, so the stream is still recognised. The offset
    // expected in the message is the number of bytes kept.
    const std::string cut_gzip = gzip(text).substr(0, 15);
    const std::string cut_xz = xz(text).substr(0, 30);
    const std::string cut_bzip2 = bzip2(text).substr(0, 20);
    const std::string cut_zstd = zstd(text).substr(0, 12);
    // The zip bytes are given with a length of 8 because they contain zeros, at which a C string
    // would end.
    const Case cases[] = {
        {"cut.gz", cut_gzip, "the gzip stream is cut short at byte 15"},
        {"cut.xz", cut_xz, "the xz stream is cut short at byte 30"},
        {"cut.bz2", cut_bzip2, "the bzip2 stream is cut short at byte 20"},
        {"cut.zst", cut_zstd, "the zstd stream is cut short at byte 12"},
        {"crc.gz", bad_crc, "the gzip stream is corrupt at byte"},
        {"bad.xz", bad_xz, "the xz stream is corrupt at byte"},
        {"bad.bz2", bad_bzip2, "the bzip2 stream is corrupt at byte"},
        {"magic.gz", "\x1f\x8b\x01\x02" + std::string(20, 'x'),
         "the gzip stream is corrupt at byte 4"}, // where the method byte was judged
        {"zip.cnf", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "rest",
         "not a DIMACS file (starts with bytes 50 4b 03 04 14 00 00 00)"},
        {"png.cnf", "\x89PNG\r\n\x1a\n",
         "not a DIMACS file (starts with bytes 89 50 4e 47 0d 0a 1a 0a)"},
        {"zeros.cnf", std::string(4096, '\0'),
         "not a DIMACS file (starts with bytes 00 00 00 00 00 00 00 00)"},
        // Zero padding is accepted only where the format's own tool accepts it.
        {"padded.zst", zstd(text) + std::string(4, '\0'), "the zstd stream is corrupt at byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.name, c.bytes);
        try {
            read_instance_file(path);
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            const std::string expected = path + ": " + c.message;
            // Compares only the expected length, so the entries that end in "at byte" accept
            // whatever offset follows.
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
        }
    }
}

// Zero bytes after a complete stream, which `gzip -t`, `xz -t` and `bzip2 -t` accept (xz in
// multiples of four, as its format pads), are padding: the text is the stream's.
TEST_F(CompressedInput, ZeroPaddingAfterAStreamIsAccepted) {
    const std::string text = "p cnf 2 2\n1 0\n-2 0\n";
    for (const Form& form : forms) {
        if (std::string(form.name) == "plain" || std::string(form.name) == "zstd") {
            continue; // plain text has no stream end, and zstd refuses padding
        }
        SCOPED_TRACE(form.name);
        // All three lengths are multiples of four, as xz requires; the largest is 3 MiB.
        for (const std::size_t zeros : {std::size_t{4}, std::size_t{4096}, std::size_t{3 << 20}}) {
            SCOPED_TRACE(zeros);
            const std::string path = write("padded", form.encode(text) + std::string(zeros, '\0'));
            EXPECT_EQ(clauses_of(read_instance_file(path)),
                      (std::vector<std::vector<int>>{{1}, {-2}}));
        }
    }
}

// A byte damaged deep in a large stream is reported at or after its offset, not at the
// start of the file or of the decoding step. (Read as bytes: parsed, the damaged text could
// fail as DIMACS before the stream's check sees it.)
TEST_F(CompressedInput, DamageDeepInAStreamIsReportedNearItsOffset) {
    std::string text;
    std::uint64_t state = 1;
    while (text.size() < (std::size_t{3} << 19)) {
        // A fixed start gives the same text on every run, and the varied digits keep the
        // compressed stream large. The shift drops the low bits, which repeat soonest in such a
        // generator.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += "c " + std::to_string(state >> 20) + "\n";
    }
    const auto zstd_checked = [](const std::string& t) {
        ZSTD_CCtx* ctx = ZSTD_createCCtx();
        // Without the checksum, a changed byte could decode to different text and raise no error.
        ZSTD_CCtx_setParameter(ctx, ZSTD_c_checksumFlag, 1);
        std::string out(ZSTD_compressBound(t.size()), '\0');
        out.resize(ZSTD_compress2(ctx, out.data(), out.size(), t.data(), t.size()));
        ZSTD_freeCCtx(ctx);
        return out;
    };
    const Form checked[] = {{"gzip", gzip}, {"xz", xz}, {"bzip2", bzip2}, {"zstd", zstd_checked}};
    for (const Form& form : checked) {
        SCOPED_TRACE(form.name);
        std::string bytes = form.encode(text);
        // More than 262144 bytes puts the damage, at three quarters, at least 196608 bytes into
        // the file.
        ASSERT_GT(bytes.size(), std::size_t{1} << 18) << "too small to take several steps";
        const std::size_t damaged = bytes.size() * 3 / 4;
        bytes[damaged] ^= 0x55;
        // Constructed outside the try, so an error on opening fails the test instead of passing
        // for the report of the damage.
        InputStream in(write("damaged", bytes));
        try {
            std::vector<char> block(1 << 16);
            // Reads to the end, since a check stored behind the data is reached only there.
            while (in.read(block.data(), block.size()) != 0) {
            }
            ADD_FAILURE() << "accepted";
        } catch (const InputError& e) {
            const std::string message = e.what();
            const std::size_t at = message.find(" at byte ");
            ASSERT_NE(at, std::string::npos) << message;
            // " at byte " is nine characters long, so the number starts at + 9; stoull stops at
            // the first character that is not a digit.
            const std::uint64_t reported = std::stoull(message.substr(at + 9));
            // A decoder cannot object before it has taken in the changed byte, but may notice only
            // at a later check, so any offset from there to the file's end passes.
            EXPECT_GE(reported, damaged) << message;
            EXPECT_LE(reported, bytes.size()) << message;
        }
    }
}

TEST_F(CompressedInput, AGivenSeedReplacesTheFilesOwn) {
    satisfiability::Seed seed{};
    seed[3] = 9;
    const std::string path =
        write("s.cnf.gz", gzip("c seed " + std::string(64, 'a') + "\np cnf 1 1\n1 0\n"));
    EXPECT_EQ(read_instance_file(path, seed).seed, seed);
    // Reading again without a seed shows that the file's own was valid, and so was really
    // overridden above: its first two digits, "aa", make byte 0xaa.
    EXPECT_EQ(read_instance_file(path).seed[0], 0xaa);
}

} // namespace
} // namespace vek::host
