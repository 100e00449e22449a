#include "host/batch/results_merge.hpp"
#include "host/errors/errors.hpp"

#include "host/batch/results_record.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

namespace vek::host {

std::vector<std::filesystem::path> results_files_in(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path shards = folder / "results";
    const fs::path from = fs::is_directory(shards) ? shards : folder;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        if (e.path().extension() == ".jsonl" && e.is_regular_file()) {
            files.push_back(e.path());
        }
    }
    if (ec) {
        throw InputError("cannot list the folder " + from.string() + ": " + ec.message());
    }
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// The keys of a record that a summary reads: the instance identity (file, file_hex, seed,
// seed_given, variables, density; see ResultRecord::from_object), the family (variables,
// density, plugin, fuel_budget; see family_of) and what SummaryAccumulator::add counts.
constexpr std::string_view summary_keys[] = {
    "outcome",   "file",        "file_hex",    "seed",       "seed_given",
    "variables", "density",     "plugin",      "verified",   "wall_seconds",
    "fuel_used", "memory_peak", "fuel_budget", "flip_budget"};
constexpr std::size_t summary_key_count = std::size(summary_keys);
constexpr std::size_t no_key = summary_key_count;

std::size_t summary_key_of(std::string_view key) {
    for (std::size_t i = 0; i < summary_key_count; ++i) {
        if (summary_keys[i] == key) {
            return i;
        }
    }
    return no_key;
}

// The last value of one kept key in a line (the last of duplicate keys wins, as in a
// parsed object).
struct KeptValue {
    bool present = false;
    bool is_string = false;
    boost::json::value scalar; // a number, bool or null; null too for an array or object
    std::string text;          // a string's text
};

// The parser's handler: follows the nesting, so that only the members of the top-level
// object count, and keeps the values of the summary's keys among them.
struct SummaryFields {
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();

    std::array<KeptValue, summary_key_count> kept;
    std::size_t depth = 0;
    bool top_level_object = false;
    // The kept key whose value comes next, if any: set only by a key of the top-level
    // object and cleared by the start of its value, so never set inside a nested value.
    std::size_t current = no_key;
    std::string key; // the parts of a key read so far

    using error_code = boost::system::error_code;
    using string_view = boost::json::string_view;

    // Takes the start of a value; returns where it goes, if it is kept.
    KeptValue* value_slot() {
        if (current == no_key) {
            return nullptr;
        }
        KeptValue* slot = &kept[current];
        current = no_key;
        slot->present = true;
        slot->is_string = false;
        return slot;
    }

    bool on_document_begin(error_code&) {
        for (KeptValue& k : kept) {
            k.present = false;
        }
        depth = 0;
        top_level_object = false;
        current = no_key;
        key.clear();
        return true;
    }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) {
        if (depth == 0) {
            top_level_object = true;
        } else if (KeptValue* slot = value_slot()) {
            slot->scalar.emplace_null();
        }
        ++depth;
        return true;
    }
    bool on_object_end(std::size_t, error_code&) {
        --depth;
        return true;
    }
    bool on_array_begin(error_code&) {
        if (KeptValue* slot = value_slot()) {
            slot->scalar.emplace_null();
        }
        ++depth;
        return true;
    }
    bool on_array_end(std::size_t, error_code&) {
        --depth;
        return true;
    }
    bool on_key_part(string_view s, std::size_t, error_code&) {
        if (depth == 1) {
            key.append(s.data(), s.size());
        }
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code&) {
        if (depth == 1) {
            if (key.empty()) {
                current = summary_key_of(std::string_view(s.data(), s.size()));
            } else {
                key.append(s.data(), s.size());
                current = summary_key_of(key);
                key.clear();
            }
        }
        return true;
    }
    bool on_string_part(string_view s, std::size_t n, error_code&) {
        if (current != no_key) {
            KeptValue& slot = kept[current];
            if (n == s.size()) { // the first part
                slot.text.clear();
            }
            slot.text.append(s.data(), s.size());
        }
        return true;
    }
    bool on_string(string_view s, std::size_t n, error_code&) {
        if (current != no_key) {
            KeptValue& slot = kept[current];
            if (n == s.size()) { // the whole string in one part
                slot.text.assign(s.data(), s.size());
            } else {
                slot.text.append(s.data(), s.size());
            }
            current = no_key;
            slot.present = true;
            slot.is_string = true;
        }
        return true;
    }
    bool on_number_part(string_view, error_code&) { return true; }
    bool on_int64(std::int64_t i, string_view, error_code&) {
        if (KeptValue* slot = value_slot()) {
            slot->scalar.emplace_int64() = i;
        }
        return true;
    }
    bool on_uint64(std::uint64_t u, string_view, error_code&) {
        if (KeptValue* slot = value_slot()) {
            slot->scalar.emplace_uint64() = u;
        }
        return true;
    }
    bool on_double(double d, string_view, error_code&) {
        if (KeptValue* slot = value_slot()) {
            slot->scalar.emplace_double() = d;
        }
        return true;
    }
    bool on_bool(bool b, error_code&) {
        if (KeptValue* slot = value_slot()) {
            slot->scalar.emplace_bool() = b;
        }
        return true;
    }
    bool on_null(error_code&) {
        if (KeptValue* slot = value_slot()) {
            slot->scalar.emplace_null();
        }
        return true;
    }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }
};

} // namespace

struct SummaryLineReader::Parser {
    // The options of the parser of ResultRecord::from_json (the defaults), so that both
    // take and refuse the same lines.
    boost::json::basic_parser<SummaryFields> parser{boost::json::parse_options{}};
};

SummaryLineReader::SummaryLineReader() : parser_(std::make_unique<Parser>()) {}

SummaryLineReader::~SummaryLineReader() = default;

std::optional<ResultRecord> SummaryLineReader::read(std::string_view line) {
    boost::json::basic_parser<SummaryFields>& p = parser_->parser;
    p.reset();
    boost::system::error_code ec;
    const std::size_t consumed = p.write_some(false, line.data(), line.size(), ec);
    if (ec || consumed < line.size() || !p.handler().top_level_object) {
        return std::nullopt;
    }
    // The kept values as an object of their own, in a buffer on the stack, read by the
    // one reader of records.
    unsigned char buffer[2048];
    boost::json::monotonic_resource resource(buffer, sizeof buffer);
    boost::json::object o(summary_key_count, &resource);
    const std::array<KeptValue, summary_key_count>& kept = p.handler().kept;
    for (std::size_t i = 0; i < summary_key_count; ++i) {
        const boost::json::string_view key(summary_keys[i].data(), summary_keys[i].size());
        if (!kept[i].present) {
            continue;
        }
        if (kept[i].is_string) {
            o.emplace(key, boost::json::string_view(kept[i].text.data(), kept[i].text.size()));
        } else {
            o.emplace(key, kept[i].scalar);
        }
    }
    return ResultRecord::from_object(o);
}

std::array<std::uint64_t, 2> identity_digest(const std::string& identity) {
    // FNV-1a and a multiply-xorshift mix with other constants: independent enough that
    // an identity collision needs both to collide.
    std::uint64_t a = 0xcbf29ce484222325ull;
    std::uint64_t b = 0x9e3779b97f4a7c15ull ^ identity.size();
    for (unsigned char c : identity) {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0xff51afd7ed558ccdull;
        b ^= b >> 29;
    }
    b = (b ^ (b >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return {a, b ^ (b >> 33)};
}

bool ResultsMerge::DigestSet::insert(const std::array<std::uint64_t, 2>& digest) {
    if (digest[0] == 0 && digest[1] == 0) {
        return !std::exchange(zero_seen_, true);
    }
    if (2 * (size_ + 1) > slots_.size()) {
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = digest[1] & mask;; i = (i + 1) & mask) {
        std::array<std::uint64_t, 2>& slot = slots_[i];
        if (slot == digest) {
            return false;
        }
        if (slot[0] == 0 && slot[1] == 0) {
            slot = digest;
            ++size_;
            return true;
        }
    }
}

void ResultsMerge::DigestSet::grow() {
    std::vector<std::array<std::uint64_t, 2>> old(std::max<std::size_t>(1024, 2 * slots_.size()));
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::array<std::uint64_t, 2>& digest : old) {
        if (digest[0] == 0 && digest[1] == 0) {
            continue;
        }
        std::size_t i = digest[1] & mask;
        while (slots_[i][0] != 0 || slots_[i][1] != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = digest;
    }
}

std::size_t ResultsMerge::add_stream(std::istream& in) {
    std::size_t held = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        const std::optional<ResultRecord> record = reader_.read(line);
        if (!record) {
            ++skipped_;
            continue;
        }
        ++held;
        if (!seen_.insert(identity_digest(record->identity))) {
            ++duplicates_;
            continue;
        }
        ++records_;
        summaries_.add(*record);
    }
    return held;
}

} // namespace vek::host
