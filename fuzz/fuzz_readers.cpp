// The host's readers on arbitrary bytes: DIMACS, the JSON forms of Challenge and
// SolutionData, the Solution text form (as text, as a zlib stream that the target
// encodes, and as a serialization that the target compresses and encodes) and Track.
// Wrong input gives the reader's own one-line error and nothing else; accepted input
// writes out and reads back to the same record; no block of the host allocator is lost.
// The first byte picks the reader, the rest is its input.
#include "challenges/satisfiability/challenge_json.hpp"
#include "challenges/satisfiability/solution_data.hpp"
#include "challenges/satisfiability/solution_text.hpp"
#include "challenges/satisfiability/track.hpp"
#include "fuzz/fuzz_support.hpp"
#include "host/readers/instance_io.hpp"
#include "runtime/failure.hpp"

#include <zlib.h>

#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace vek;
using satisfiability::Challenge;
using satisfiability::Solution;

// Clauses and literals are compared in order, so a read-back that only shuffles them counts as
// different. The sizes are compared first, which keeps the index into b.clauses in range.
bool same(const Challenge& a, const Challenge& b) {
    if (a.num_variables != b.num_variables || a.seed != b.seed ||
        a.clauses.size() != b.clauses.size()) {
        return false;
    }
    for (std::size_t c = 0; c < a.clauses.size(); ++c) {
        const satisfiability::Clause& x = a.clauses[c];
        const satisfiability::Clause& y = b.clauses[c];
        if (x.size() != y.size() || !std::equal(x.begin(), x.end(), y.begin())) {
            return false;
        }
    }
    return true;
}

bool same(const Solution& a, const Solution& b) {
    return a.assignment.size() == b.assignment.size() &&
           std::equal(a.assignment.begin(), a.assignment.end(), b.assignment.begin());
}

// Turns three bytes into four characters. A last group of n bytes gives n + 1 characters and then
// '=' up to four: the single byte 0x4D becomes the group 0x4D0000 and the text "TQ==". Empty input
// gives empty text.
std::string base64(std::string_view bytes) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = 0;
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        for (std::size_t k = 0; k < 3; ++k) {
            // The cast keeps a byte of 0x80 or more from being sign-extended over the bytes
            // already in the group; places past the end count as zero.
            group = group << 8 | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            text += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return text;
}

std::string zlib_compress(std::string_view bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    // size goes in as the room in out and comes back as the bytes written. Without the resize
    // below, unused zeros would follow the stream.
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(bytes.data()),
                 static_cast<uLong>(bytes.size())) != Z_OK) {
        fuzz::finding("zlib could not compress the fuzzer's bytes");
    }
    out.resize(size);
    return out;
}

// Takes the what() of an error that a reader threw; an empty text or a line break in it ends the
// run.
void check_message(const char* message) {
    const std::string_view m(message);
    fuzz::check(!m.empty(), "an error without a message");
    fuzz::check(m.find_first_of("\r\n") == std::string_view::npos,
                "an error message of several lines");
}

// Only InputError counts as a refusal. An exception of another type, or one thrown while the
// written text is read back outside the try, leaves the target uncaught, which libFuzzer reports
// as a crash.
void read_dimacs_text(std::string_view text) {
    std::istringstream in{std::string(text)};
    Challenge c;
    try {
        c = host::read_dimacs(in, "fuzz.cnf");
    } catch (const host::InputError& e) {
        check_message(e.what());
        fuzz::check(std::string_view(e.what()).starts_with("fuzz.cnf"),
                    "a DIMACS error that does not name the file");
        return;
    }
    std::ostringstream out;
    host::write_dimacs(out, c);
    std::istringstream back_in(out.str());
    fuzz::check(same(host::read_dimacs(back_in, "back.cnf"), c),
                "DIMACS does not read back to the same instance");
}

void read_challenge(std::string_view text) {
    Challenge c;
    try {
        c = satisfiability::read_challenge_json(text);
    } catch (const satisfiability::TextFormError& e) {
        check_message(e.what());
        return;
    }
    fuzz::check(same(satisfiability::read_challenge_json(satisfiability::challenge_to_json(c)), c),
                "a Challenge does not read back from its JSON form");
}

void read_solution_data(std::string_view text) {
    satisfiability::SolutionData d;
    try {
        d = satisfiability::read_solution_data_json(text);
    } catch (const satisfiability::TextFormError& e) {
        check_message(e.what());
        return;
    }
    fuzz::check(satisfiability::read_solution_data_json(satisfiability::solution_data_to_json(d)) ==
                    d,
                "a SolutionData does not read back from its JSON form");
}

// Returns whether the text was accepted, with the Solution in `out`.
bool read_solution(std::string_view text, Solution& out) {
    try {
        out = satisfiability::read_solution_text(text);
    } catch (const satisfiability::TextFormError& e) {
        check_message(e.what());
        // This must hold for each refusal, also when the Base64 itself was fine and what it
        // decodes to was wrong, as read_serialized_solution can bring about.
        fuzz::check(std::string_view(e.what()).find("Base64") != std::string_view::npos,
                    "a Solution error that does not say what was expected");
        return false;
    }
    fuzz::check(
        same(satisfiability::read_solution_text(satisfiability::write_solution_text(out)), out),
        "a Solution does not read back from its text form");
    return true;
}

// The serialization is accepted exactly when its length word matches the entries that
// follow and every entry is 0 or 1; then the Solution holds those entries.
void read_serialized_solution(std::string_view bytes) {
    // The length word is little-endian: the bytes 2, 1 and six zeros give 2 + 1 * 256 = 258. With
    // fewer than eight bytes the loop stops early, and the size test in well_formed then refuses
    // the input whatever length holds.
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 8 && i < bytes.size(); ++i) {
        length |= std::uint64_t{static_cast<std::uint8_t>(bytes[i])} << (8 * i);
    }
    const std::string_view entries = bytes.size() >= 8 ? bytes.substr(8) : std::string_view{};
    // The view's length of 2 is given because a plain literal would end at its leading NUL and
    // leave the set empty. Eight zero bytes are well formed: length 0, and no entries to find
    // fault with.
    const bool well_formed =
        bytes.size() >= 8 && length == entries.size() &&
        entries.find_first_not_of(std::string_view("\0\1", 2)) == std::string_view::npos;
    Solution s;
    // The target compresses and encodes the bytes itself, so both outer layers are valid and the
    // verdict rests on the serialization alone.
    const bool accepted = read_solution(base64(zlib_compress(bytes)), s);
    fuzz::check(accepted == well_formed, "a serialized Solution misjudged");
    if (accepted) {
        fuzz::check(s.assignment.size() == entries.size() &&
                        std::equal(entries.begin(), entries.end(), s.assignment.begin(),
                                   [](char e, std::uint8_t a) {
                                       return static_cast<std::uint8_t>(e) == a;
                                   }),
                    "a serialized Solution read back with other entries");
    }
}

void read_track_text(std::string_view text) {
    satisfiability::Track t;
    try {
        t = satisfiability::read_track(text);
    } catch (const satisfiability::TextFormError& e) {
        check_message(e.what());
        return;
    }
    fuzz::check(satisfiability::read_track(satisfiability::track_to_string(t)) == t,
                "a Track does not read back from its text form");
}

} // namespace

// The empty input returns first because data[0] needs a byte and size - 1 would wrap round. The
// remainder by 7 sends each first byte to a reader: 9 goes to case 2, and a remainder of 6 falls
// to the default.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    report_failures = false;
    // The reset comes before the block opens and check_allocator_clean after it closes, so the
    // Solution and the readers' records are already destroyed when live blocks are counted.
    test::reset_tracking();
    {
        const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
        Solution s;
        switch (data[0] % 7) {
        case 0:
            read_dimacs_text(text);
            break;
        case 1:
            read_challenge(text);
            break;
        case 2:
            read_solution_data(text);
            break;
        case 3:
            read_solution(text, s);
            break;
        // Encoding the raw bytes gives well-formed Base64 for any input, so the fuzzer reaches
        // what lies under that layer without having to find valid Base64.
        case 4:
            read_solution(base64(text), s);
            break;
        case 5:
            read_serialized_solution(text);
            break;
        default:
            read_track_text(text);
        }
    }
    fuzz::check_allocator_clean();
    return 0;
}
