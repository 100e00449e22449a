// The hyperparameters map: the parsed JSON document, in a layout that depends only on the
// text.
//
// Every node lives in one array and every string byte in one pool, both taken from the
// host allocator, and nodes refer to each other and to their bytes by index. An object's
// members are sorted by key bytes and hold one member per key (the last one written), so
// a lookup is a binary search. No hash, address or allocator detail enters the layout or
// any walk over it: the same text gives the same nodes, and the same charges, in every
// process.
#pragma once

#include "runtime/dyn_array.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vek {

enum class JsonKind : std::uint8_t { null, boolean, int64, uint64, real, string, array, object };

// One value of the document, and for an object member also its key.
struct JsonNode {
    JsonKind kind = JsonKind::null;
    // An object member's key, as bytes of the pool; both 0 for any other node.
    std::uint64_t key_offset = 0;
    std::uint64_t key_length = 0;
    // A string: its bytes in the pool. An array or object: the index of its first element
    // node and the number of elements, which are consecutive nodes.
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    union {
        bool boolean;
        std::int64_t int64;
        std::uint64_t uint64;
        double real;
    } scalar{};
};

class HyperparametersMap;

// Takes two keys; returns <0, 0 or >0 as the first sorts before, with or after the second:
// byte by byte as unsigned values, a prefix first. (A loop of its own: the library's
// comparison would import memcmp.)
int compare_keys(std::string_view a, std::string_view b);

// A read-only view of one value of a map; valid while the map lives.
class JsonRef {
public:
    JsonRef(const HyperparametersMap& map, const JsonNode& node) : map_(&map), node_(&node) {}

    JsonKind kind() const { return node_->kind; }

    // The scalar of a value of that kind; any other kind is a Failure.
    bool as_bool() const;
    std::int64_t as_int64() const;
    std::uint64_t as_uint64() const;
    double as_double() const;
    std::string_view as_string() const;

    // An array's elements or an object's members (a Failure for other kinds).
    std::uint64_t size() const;
    // Takes i < size(); returns the i-th element of an array or the value of an object's
    // i-th member in key order.
    JsonRef at(std::uint64_t i) const;
    // Takes i < size() of an object; returns the i-th key in key order.
    std::string_view key(std::uint64_t i) const;
    // Takes a key; returns the value of the object's member with that key, if any.
    std::optional<JsonRef> find(std::string_view key) const;

private:
    const JsonNode& element(std::uint64_t i) const;
    void expect(JsonKind kind) const;

    const HyperparametersMap* map_;
    const JsonNode* node_;
};

// The top-level object of a hyperparameters text and everything under it.
class HyperparametersMap {
public:
    // Takes the pool of key and string bytes and the nodes, the root (an object) last.
    HyperparametersMap(DynArray<char> pool, DynArray<JsonNode> nodes);
    HyperparametersMap(HyperparametersMap&&) noexcept = default;
    HyperparametersMap& operator=(HyperparametersMap&&) noexcept = default;

    // The top-level object.
    JsonRef root() const { return JsonRef(*this, nodes_[nodes_.size() - 1]); }

    std::uint64_t size() const { return root().size(); }
    std::optional<JsonRef> find(std::string_view key) const { return root().find(key); }

    // Takes an offset and length inside the pool; returns those bytes.
    std::string_view bytes(std::uint64_t offset, std::uint64_t length) const {
        return {pool_.data() + offset, length};
    }
    const JsonNode& node(std::uint64_t index) const { return nodes_[index]; }

private:
    DynArray<char> pool_;
    DynArray<JsonNode> nodes_;
};

} // namespace vek
