/*
 * Gives checked read access to a parsed document, resolving every child and string through indexes
 * into one node array and one byte pool. The map's constructor admits only a document whose root
 * is an object, and a lookup from there yields a JsonRef, which pairs a node with the map that
 * resolves its indexes. Each typed read checks the node's kind first and fails on a mismatch, so
 * no value is converted between kinds.
 */
#include "entry/hyperparameters/hyperparameters_map.hpp"

#include "runtime/failure.hpp"

#include <utility>

namespace vek {

int compare_keys(std::string_view a, std::string_view b) {
    const std::uint64_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::uint64_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// The root is the last node, because a container is appended after its elements. The emptiness
// test must come first, since back() needs a node to look at.
HyperparametersMap::HyperparametersMap(DynArray<char> pool, DynArray<JsonNode> nodes)
    : pool_(std::move(pool)), nodes_(std::move(nodes)) {
    if (nodes_.empty() || nodes_.back().kind != JsonKind::object) {
        fail("hyperparameters: the text is not a JSON object");
    }
}

void JsonRef::expect(JsonKind kind) const {
    if (node_->kind != kind) {
        fail("hyperparameters: a value has another type than the one asked for");
    }
}

bool JsonRef::as_bool() const {
    expect(JsonKind::boolean);
    return node_->scalar.boolean;
}

std::int64_t JsonRef::as_int64() const {
    expect(JsonKind::int64);
    return node_->scalar.int64;
}

// The parser reports an integer as uint64 only when it is too large for int64, so a plain 5 fails
// here and has to be read with as_int64.
std::uint64_t JsonRef::as_uint64() const {
    expect(JsonKind::uint64);
    return node_->scalar.uint64;
}

double JsonRef::as_double() const {
    expect(JsonKind::real);
    return node_->scalar.real;
}

std::string_view JsonRef::as_string() const {
    expect(JsonKind::string);
    return map_->bytes(node_->first, node_->count);
}

std::uint64_t JsonRef::size() const {
    if (node_->kind != JsonKind::array && node_->kind != JsonKind::object) {
        fail("hyperparameters: a value that is neither an array nor an object has no elements");
    }
    return node_->count;
}

// Going through size() also refuses scalars, so first + i stays inside this container's own block
// of nodes.
const JsonNode& JsonRef::element(std::uint64_t i) const {
    if (i >= size()) {
        fail("hyperparameters: element index out of range");
    }
    return map_->node(node_->first + i);
}

JsonRef JsonRef::at(std::uint64_t i) const {
    return JsonRef(*map_, element(i));
}

std::string_view JsonRef::key(std::uint64_t i) const {
    expect(JsonKind::object);
    const JsonNode& member = element(i);
    return map_->bytes(member.key_offset, member.key_length);
}

std::optional<JsonRef> JsonRef::find(std::string_view wanted) const {
    expect(JsonKind::object);
    // Binary search over the members, which are sorted by key bytes with unique keys.
    std::uint64_t low = 0;
    std::uint64_t high = node_->count;
    while (low < high) {
        // The range is half-open, [low, high). With 5 members and the wanted key in the fourth,
        // middle goes 2, 4, 3 and the search ends there.
        const std::uint64_t middle = low + (high - low) / 2;
        const int order = compare_keys(key(middle), wanted);
        if (order == 0) {
            return at(middle);
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return std::nullopt;
}

} // namespace vek
