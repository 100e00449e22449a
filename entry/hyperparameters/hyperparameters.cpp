#include "entry/hyperparameters/hyperparameters.hpp"

#include "runtime/failure.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <utility>

namespace vek {
namespace {

using boost::json::error_code;
using boost::json::string_view;

// A key's bytes in the pool.
struct KeySpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The parser's handler: builds the map's pool and nodes as the parser reports values.
//
// Values wait on a stack until their container ends; then they move, in one block, to
// the node array, and an object's block is sorted by key and cut to one member per key.
// The containers still open keep their own keys on a second stack.
class MapBuilder {
public:
    static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
    static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

    // Takes the text's length: a decoded key with its separator byte, or a decoded string,
    // never takes more bytes than its text, so the pool is reserved once.
    explicit MapBuilder(std::uint64_t text_length) { pool_.reserve(text_length); }

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }

    bool on_array_begin(error_code&) { return open(); }
    bool on_array_end(std::size_t n, error_code&) { return close(JsonKind::array, n); }
    bool on_object_begin(error_code&) { return open(); }
    bool on_object_end(std::size_t n, error_code&) { return close(JsonKind::object, n); }

    bool on_key_part(string_view s, std::size_t n, error_code&) { return append(s, n); }
    bool on_key(string_view s, std::size_t n, error_code&) {
        append(s, n);
        key_ = {start_, n};
        // A byte after each key gives every member its own key offset, growing in text
        // order, even for empty keys: the sort below orders equal keys by it.
        pool_.push_back('\0');
        return true;
    }
    bool on_string_part(string_view s, std::size_t n, error_code&) { return append(s, n); }
    bool on_string(string_view s, std::size_t n, error_code&) {
        append(s, n);
        JsonNode node;
        node.kind = JsonKind::string;
        node.first = start_;
        node.count = n;
        return push(node);
    }

    bool on_number_part(string_view, error_code&) { return true; }
    bool on_int64(std::int64_t i, string_view, error_code&) {
        JsonNode node;
        node.kind = JsonKind::int64;
        node.scalar.int64 = i;
        return push(node);
    }
    bool on_uint64(std::uint64_t u, string_view, error_code&) {
        JsonNode node;
        node.kind = JsonKind::uint64;
        node.scalar.uint64 = u;
        return push(node);
    }
    bool on_double(double d, string_view, error_code&) {
        JsonNode node;
        node.kind = JsonKind::real;
        node.scalar.real = d;
        return push(node);
    }
    bool on_bool(bool b, error_code&) {
        JsonNode node;
        node.kind = JsonKind::boolean;
        node.scalar.boolean = b;
        return push(node);
    }
    bool on_null(error_code&) { return push(JsonNode{}); }

    // Comments are not accepted by the options; the parser reports none.
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

    // After a complete parse: the map, with the one value left waiting as its root.
    HyperparametersMap finish() {
        if (pending_.size() != 1) {
            fail("hyperparameters: the text is not well-formed JSON");
        }
        nodes_.push_back(pending_[0]);
        pending_.truncate(0);
        return HyperparametersMap(std::move(pool_), std::move(nodes_));
    }

private:
    // Takes a piece of a key or string and the length of the whole so far, this piece
    // included; appends the piece to the pool, noting where the whole starts.
    bool append(string_view s, std::size_t n) {
        if (n == s.size()) {
            start_ = pool_.size();
        }
        for (char c : s) {
            pool_.push_back(c);
        }
        return true;
    }

    // A value waits for its container, with the key it was written under (none in an
    // array or at the top).
    bool push(JsonNode node) {
        const KeySpan key = std::exchange(key_, KeySpan{});
        node.key_offset = key.offset;
        node.key_length = key.length;
        pending_.push_back(node);
        return true;
    }

    bool open() {
        open_keys_.push_back(std::exchange(key_, KeySpan{}));
        return true;
    }

    // Takes the container's kind and its element count: moves its elements, the last n
    // waiting values, to the node array and makes the container a waiting value.
    bool close(JsonKind kind, std::uint64_t n) {
        const std::uint64_t first = nodes_.size();
        const std::uint64_t from = pending_.size() - n;
        nodes_.reserve(first + n);
        for (std::uint64_t i = from; i < pending_.size(); ++i) {
            nodes_.push_back(pending_[i]);
        }
        pending_.truncate(from);
        JsonNode container;
        container.kind = kind;
        container.first = first;
        container.count = kind == JsonKind::object ? keep_last_of_each_key(first, n) : n;
        key_ = open_keys_.back();
        open_keys_.pop_back();
        return push(container);
    }

    std::string_view key_of(const JsonNode& node) const {
        return {pool_.data() + node.key_offset, node.key_length};
    }

    // Takes the object's members, nodes first to first + n - 1 in text order; sorts them
    // by key, keeps only the last-written member of each key and drops the rest from the
    // end of the node array. Returns the number of members kept. Keys were written to
    // the pool in text order at distinct offsets, so equal keys are ordered by offset.
    std::uint64_t keep_last_of_each_key(std::uint64_t first, std::uint64_t n) {
        JsonNode* members = nodes_.data() + first;
        std::sort(members, members + n, [this](const JsonNode& a, const JsonNode& b) {
            const int order = compare_keys(key_of(a), key_of(b));
            return order != 0 ? order < 0 : a.key_offset < b.key_offset;
        });
        std::uint64_t kept = 0;
        for (std::uint64_t i = 0; i < n; ++i) {
            if (i + 1 < n && compare_keys(key_of(members[i]), key_of(members[i + 1])) == 0) {
                continue;
            }
            members[kept] = members[i];
            ++kept;
        }
        nodes_.truncate(first + kept);
        return kept;
    }

    DynArray<char> pool_;
    DynArray<JsonNode> nodes_;
    DynArray<JsonNode> pending_;
    DynArray<KeySpan> open_keys_;
    KeySpan key_;
    std::uint64_t start_ = 0;
};

} // namespace

HyperparametersMap parse_hyperparameters(const char* text, std::uint64_t length) {
    boost::json::parse_options options;
    options.max_depth = hyperparameters_max_depth;
    // With the whole text in one final write the parser never suspends, so its own stack
    // (which would take the default resource) stays empty.
    boost::json::basic_parser<MapBuilder> parser(options, length);
    error_code ec;
    const std::size_t used = parser.write_some(false, text, static_cast<std::size_t>(length), ec);
    if (ec || used != length) {
        fail("hyperparameters: the text is not well-formed JSON");
    }
    return parser.handler().finish();
}

} // namespace vek
