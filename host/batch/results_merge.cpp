#include "host/batch/results_merge.hpp"
#include "host/errors/errors.hpp"

#include "host/batch/results_record.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <algorithm>
#include <cassert>
#include <cstring>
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

// The keys of a record that a summary reads, as the field table marks them (see
// FieldDescription::summarized): the instance identity, the family and what
// SummaryAccumulator::add counts.
// (Functions' statics, made on first use, after the field table they read.)
const std::vector<std::string_view>& summary_keys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> kept;
        for (const FieldDescription& field : result_fields()) {
            if (field.summarized) {
                kept.push_back(field.key);
            }
        }
        return kept;
    }();
    return keys;
}
// The most keys a summary keeps (the kept values live in a fixed array).
constexpr std::size_t max_summary_keys = 32;
constexpr std::size_t no_key = max_summary_keys;

// The place among summary_keys of each field of the table (no_key: not kept).
const std::vector<std::size_t>& summary_slot_of_field() {
    static const std::vector<std::size_t> slots = [] {
        std::vector<std::size_t> of_field(result_fields().size(), no_key);
        for (std::size_t i = 0; i < summary_keys().size(); ++i) {
            of_field[*result_field_index(summary_keys()[i])] = i;
        }
        return of_field;
    }();
    return slots;
}

std::size_t summary_key_of(std::string_view key) {
    const std::optional<std::size_t> field = result_field_index(key);
    return field ? summary_slot_of_field()[*field] : no_key;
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

    std::array<KeptValue, max_summary_keys> kept;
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

SummaryLineReader::SummaryLineReader() : parser_(std::make_unique<Parser>()) {
    assert(summary_keys().size() <= max_summary_keys);
}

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
    boost::json::object o(summary_keys().size(), &resource);
    const std::array<KeptValue, max_summary_keys>& kept = p.handler().kept;
    for (std::size_t i = 0; i < summary_keys().size(); ++i) {
        const boost::json::string_view key(summary_keys()[i].data(), summary_keys()[i].size());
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

std::size_t ResultsMerge::add_stream(std::istream& in) {
    std::size_t held = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        const std::optional<ResultRecord> record =
            each_record_ ? ResultRecord::from_json(line) : reader_.read(line);
        if (!record) {
            ++skipped_;
            continue;
        }
        ++held;
        // The digest of the run (see run_key): of the identity, and of the settings, which
        // the family holds, so that they are hashed once per family.
        SummaryAccumulator& family = summaries_.of(*record);
        if (family.settings_digest == std::array<std::uint64_t, 2>{}) {
            family.settings_digest = identity_digest(settings_key(*record));
        }
        std::array<std::uint64_t, 2> digest = identity_digest(record->identity);
        digest[0] ^= family.settings_digest[0] * 0x9e3779b97f4a7c15ull;
        digest[1] ^= family.settings_digest[1] * 0xc2b2ae3d27d4eb4full;
        if (!seen_.insert(digest)) {
            ++duplicates_;
            ++family.duplicates();
            continue;
        }
        ++records_;
        family.add(*record);
        if (each_record_) {
            each_record_(*record);
        }
    }
    return held;
}

} // namespace vek::host
