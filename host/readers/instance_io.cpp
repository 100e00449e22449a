#include "host/readers/instance_io.hpp"

#include "challenges/satisfiability/challenge_json.hpp"
#include "challenges/satisfiability/seeds.hpp"

#include "host/readers/input_stream.hpp"
#include "host/readers/sha256.hpp"
#include "host/readers/size_estimate.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace vek::host {

using satisfiability::Challenge;
using satisfiability::Clause;
using satisfiability::Literal;
using satisfiability::Seed;

namespace {

// True when the first bytes hold no control character other than white space, and do not
// start with a byte beyond ASCII: what every DIMACS text (and no binary format) does.
bool looks_like_text(std::string_view head) {
    const std::string_view start = head.substr(0, 8);
    for (const char c : start) {
        const auto b = static_cast<unsigned char>(c);
        const bool blank = c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        if ((b < 0x20 && !blank) || b == 0x7f) {
            return false;
        }
    }
    const std::size_t first = head.find_first_not_of(" \t\n\v\f\r");
    return first == std::string_view::npos || static_cast<unsigned char>(head[first]) < 0x80;
}

std::string hex_bytes(std::string_view bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A space goes before each byte but the first: 0x1f 0x8b becomes "1f 8b".
        out += out.empty() ? "" : " ";
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

Seed parse_seed(const std::string& text) {
    if (const std::optional<Seed> seed = satisfiability::seed_from_text(text)) {
        return *seed;
    }
    throw InputError("seed '" + text +
                     "' is neither 64 hex digits nor a decimal number below 2^64");
}

void write_dimacs(std::ostream& out, const Challenge& challenge) {
    out << "c seed " << satisfiability::seed_hex(challenge.seed) << '\n';
    out << "p cnf " << challenge.num_variables << ' ' << challenge.clauses.size() << '\n';
    std::string buffer;
    for (const Clause& clause : challenge.clauses) {
        for (Literal lit : clause) {
            buffer += std::to_string(lit);
            buffer += ' ';
        }
        buffer += "0\n";
        if (buffer.size() > (1u << 16)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
}

Challenge read_instance_file(const std::string& path, const std::optional<Seed>& seed,
                             InstanceFileFacts* facts, const ReadLimits& limits) {
    InputStream stream(path, limits);
    std::optional<Sha256> digest;
    if (facts != nullptr) {
        digest.emplace();
    }
    // Every byte of the content passes here once, so the digest covers exactly it.
    struct Content {
        InputStream& stream;
        std::optional<Sha256>& digest;
        std::size_t read(char* out, std::size_t n) {
            const std::size_t got = stream.read(out, n);
            if (digest) {
                digest->update(out, got);
            }
            return got;
        }
        const std::string& name() const { return stream.name(); }
    } in{stream, digest};
    // The first block tells JSON from DIMACS and text from anything else; the parsers
    // then take it before the rest of the stream.
    std::string head(64 * 1024, '\0');
    std::size_t length = 0;
    for (std::size_t n;
         length < head.size() && (n = in.read(head.data() + length, head.size() - length)) != 0;) {
        length += n;
    }
    head.resize(length);
    const std::size_t first = head.find_first_not_of(" \t\n\v\f\r");
    Challenge challenge;
    if (first != std::string::npos && head[first] == '{') {
        // Streamed into the parser, which builds the instance as it goes: nothing of the
        // text is held, and the instance may not take more than the memory allowed.
        try {
            satisfiability::ChallengeJsonStream parser(memory_allowance(limits.memory).bytes);
            parser.write(head);
            head = std::string();
            char block[1 << 16];
            for (std::size_t n; (n = in.read(block, sizeof block)) != 0;) {
                parser.write(std::string_view(block, n));
            }
            challenge = parser.finish();
        } catch (const satisfiability::TextFormError& e) {
            throw InputError(in.name() + ": " + e.what());
        }
    } else {
        if (!looks_like_text(head)) {
            throw InputError(in.name() + ": not a DIMACS file (starts with bytes " +
                             hex_bytes(head, 8) +
                             "); expected DIMACS CNF or a JSON instance, as plain text or "
                             "compressed with gzip, xz, bzip2 or zstd");
        }
        std::size_t used = 0;
        const ByteSource source = [&](char* out, std::size_t n) -> std::size_t {
            if (used < head.size()) {
                const std::size_t k = std::min(n, head.size() - used);
                std::memcpy(out, head.data() + used, k);
                used += k;
                return k;
            }
            return in.read(out, n);
        };
        challenge = read_dimacs(source, in.name(), limits.memory);
    }
    if (facts != nullptr) {
        // What a reader left unread (nothing, for the readers here) still counts.
        char block[1 << 16];
        while (in.read(block, sizeof block) != 0) {
        }
        facts->bytes = stream.bytes_read();
        facts->content_sha256 = digest->hex_digest();
    }
    if (seed) {
        challenge.seed = *seed;
    }
    return challenge;
}

} // namespace vek::host
