#include "host/readers/instance_io.hpp"

#include "challenges/satisfiability/challenge_json.hpp"

#include "host/options/count.hpp"
#include "host/readers/input_stream.hpp"
#include "host/readers/size_estimate.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vek::host {

using satisfiability::Challenge;
using satisfiability::Clause;
using satisfiability::Literal;
using satisfiability::Seed;

namespace {

bool parse_hex_seed(std::string_view text, Seed& seed) {
    try {
        seed = satisfiability::seed_from_hex(text);
        return true;
    } catch (const satisfiability::TextFormError&) {
        return false;
    }
}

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
        out += out.empty() ? "" : " ";
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

} // namespace

std::string seed_to_hex(const Seed& seed) {
    return satisfiability::seed_hex(seed);
}

Seed parse_seed(const std::string& text) {
    Seed seed{};
    if (parse_hex_seed(text, seed)) {
        return seed;
    }
    if (const auto word = text.size() <= 20 ? plain_whole_number(text) : std::nullopt) {
        for (int i = 0; i < 8; ++i) {
            seed[i] = static_cast<std::uint8_t>(*word >> (8 * i));
        }
        return seed;
    }
    throw InputError("seed '" + text +
                     "' is neither 64 hex digits nor a decimal number below 2^64");
}

void write_dimacs(std::ostream& out, const Challenge& challenge) {
    out << "c seed " << seed_to_hex(challenge.seed) << '\n';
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
                             const ReadLimits& limits) {
    InputStream in(path, limits);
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
            satisfiability::ChallengeJsonStream stream(memory_allowance(limits.memory).bytes);
            stream.write(head);
            head = std::string();
            char block[1 << 16];
            for (std::size_t n; (n = in.read(block, sizeof block)) != 0;) {
                stream.write(std::string_view(block, n));
            }
            challenge = stream.finish();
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
    if (seed) {
        challenge.seed = *seed;
    }
    return challenge;
}

} // namespace vek::host
