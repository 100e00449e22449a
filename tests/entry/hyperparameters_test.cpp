// The hyperparameters reader in process: the map it builds (sorted keys, the last value of
// each key, at every level), what it refuses, and that every byte of it and of the parse
// comes from the host allocator.
#include "entry/hyperparameters/hyperparameters.hpp"
#include "runtime/failure.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {
// Raised by the replaced operator new below. NoAllocationEscapesTheHostAllocator reads it before
// and after a parse and wants a difference of zero.
std::atomic<long> global_news{0};
}

// Counts every use of the global allocation functions in this program.
void* operator new(std::size_t n) {
    ++global_news;
    // malloc(0) may return null, which would be taken for exhaustion and throw, so a zero-byte
    // request asks for one byte.
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form is replaced along with the plain one, because both may be handed memory that the
// operator new above took from malloc.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vek::test {
namespace {

// The length is passed explicitly, so a NUL byte in the text does not cut it short.
HyperparametersMap parse(const std::string& text) {
    return parse_hyperparameters(text.data(), text.size());
}

// The value as compact JSON in the map's own order; bytes outside printable ASCII as \xNN.
std::string describe(const JsonRef& v) {
    // The result is for comparison and is not JSON again: quotes and backslashes inside the bytes
    // are left bare, so q, quote, newline, tab comes out as "q"\x0a\x09".
    const auto quoted = [](std::string_view bytes) {
        std::string out = "\"";
        for (const char c : bytes) {
            // Where char is signed, the byte c3 would be negative and give a negative index into
            // digits. As unsigned it is 195, so b >> 4 is 12 and b & 15 is 3, written \xc3.
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b >= 0x7f) {
                static const char digits[] = "0123456789abcdef";
                out += "\\x";
                out += digits[b >> 4];
                out += digits[b & 15];
            } else {
                out += c;
            }
        }
        return out + "\"";
    };
    switch (v.kind()) {
    case JsonKind::null:
        return "null";
    case JsonKind::boolean:
        return v.as_bool() ? "true" : "false";
    case JsonKind::int64:
        return std::to_string(v.as_int64());
    case JsonKind::uint64:
        // The suffix shows which kind the reader chose: 18446744073709551615 gets a u, while -1 is
        // int64 and gets none.
        return std::to_string(v.as_uint64()) + "u";
    case JsonKind::real:
        // std::to_string writes six decimals, hence 2.500000 for 2.5 in the expected text.
        return std::to_string(v.as_double());
    case JsonKind::string:
        return quoted(v.as_string());
    case JsonKind::array: {
        std::string out = "[";
        for (std::uint64_t i = 0; i < v.size(); ++i) {
            out += (i == 0 ? "" : ",") + describe(v.at(i));
        }
        return out + "]";
    }
    case JsonKind::object: {
        std::string out = "{";
        for (std::uint64_t i = 0; i < v.size(); ++i) {
            // key(i) and at(i) share one index, so printing in index order exposes the order in
            // which the map holds its keys.
            out += (i == 0 ? "" : ",") + quoted(v.key(i)) + ":" + describe(v.at(i));
        }
        return out + "}";
    }
    }
    return "?";
}

TEST(Hyperparameters, MapsSortKeysAndKeepTheLastValueAtEveryLevel) {
    struct Case {
        const char* text;
        const char* map;
    };
    // Besides order and repeats, the rows pin down that a key which is a prefix of another sorts
    // first, that a NUL is an ordinary byte of a key, and that a repeated key replaces the earlier
    // value whole, without merging objects.
    const Case cases[] = {
        {"{}", "{}"},
        {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
        {R"({"ab":1,"a":2,"b":3})", R"({"a":2,"ab":1,"b":3})"},
        // Bytes compare unsigned: "Z" < "z" < the two bytes of U+00E9.
        {R"({"\u00e9":1,"z":2,"Z":3})", R"({"Z":3,"z":2,"\xc3\xa9":1})"},
        {R"({"a\u0000b":1,"a":2})", R"({"a":2,"a\x00b":1})"},
        {R"({"":1,"":2})", R"({"":2})"},
        {R"({"":"","":"","":3})", R"({"":3})"},
        {R"({"a":1,"b":[true],"a":2})", R"({"a":2,"b":[true]})"},
        {R"({"x":{"k":1,"k":{"z":null}},"x":{"k":"last"}})", R"({"x":{"k":"last"}})"},
        {R"({"l":[{"b":1,"a":1,"a":2},{"b":3},[]]})", R"({"l":[{"a":2,"b":1},{"b":3},[]]})"},
        {R"({"n":[-1,18446744073709551615,2.5,false,null]})",
         R"({"n":[-1,18446744073709551615u,2.500000,false,null]})"},
        {R"({"s":"q\"\n\t"})", R"({"s":"q"\x0a\x09"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Tracking restarts for each case, and the inner scope destroys the map before live_blocks
        // is read; otherwise its own blocks would count as a leak.
        reset_tracking();
        {
            const HyperparametersMap map = parse(c.text);
            EXPECT_EQ(describe(map.root()), c.map);
        }
        EXPECT_EQ(tracking_report().live_blocks, 0u);
    }
}

TEST(Hyperparameters, ManyKeysAreFoundByTheirLastValue) {
    // 10^5 keys written in descending order, each twice: the second value is kept.
    constexpr int keys = 100000;
    std::string text = "{";
    // The first pass gives key k the value k, the second gives it 100000 + k. For k997 the text
    // holds 997 and later 100997, and only the latter may be found.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = keys - 1; k >= 0; --k) {
            // The size is 1 only right after the opening brace, so the first member alone goes
            // without a comma.
            text += (text.size() == 1 ? "\"k" : ",\"k") + std::to_string(k) +
                    "\":" + std::to_string(pass * keys + k);
        }
    }
    text += "}";
    const HyperparametersMap map = parse(text);
    ASSERT_EQ(map.size(), static_cast<std::uint64_t>(keys));
    // Strictly less, so this proves that no key is stored twice as well as the order. The order is
    // by bytes, where k10 comes before k2, so an index says nothing about the number in the key.
    for (std::uint64_t i = 1; i < map.size(); ++i) {
        ASSERT_LT(compare_keys(map.root().key(i - 1), map.root().key(i)), 0) << i;
    }
    for (int k = 0; k < keys; k += 997) {
        const std::optional<JsonRef> v = map.find("k" + std::to_string(k));
        ASSERT_TRUE(v.has_value()) << k;
        EXPECT_EQ(v->as_int64(), keys + k);
    }
    // Near misses: "k" is a prefix of the stored keys, "k100000" would sort between k10000 and
    // k10001, and the empty key would sort before them all.
    EXPECT_FALSE(map.find("k").has_value());
    EXPECT_FALSE(map.find("k100000").has_value());
    EXPECT_FALSE(map.find("").has_value());
}

TEST(Hyperparameters, RefusedTextsFailWithWhatIsWrong) {
    // The flag outlives this test, so it is set back at the end.
    report_failures = false;
    const std::string not_json = "hyperparameters: the text is not well-formed JSON";
    const std::string not_object = "hyperparameters: the text is not a JSON object";
    // 126 arrays inside the object make 127 levels, which must be accepted; the row that adds one
    // more array makes 128 and must be refused.
    const std::string deepest = std::string(126, '[') + std::string(126, ']');
    struct Case {
        std::string text;
        std::string failure;
    };
    // An empty failure means that the text must parse. The not_object rows are well-formed JSON
    // with another kind of value at the top, so the two messages are told apart.
    const Case cases[] = {
        {"", not_json},
        {"{", not_json},
        {"{} {}", not_json},
        {R"({"a":1,})", not_json},
        {"/*c*/{}", not_json},
        {"{}\f", not_json},
        {"{\"a\":\"\xff\"}", not_json},
        {"{\"a\":" + deepest + "}", ""},
        {"{\"a\":[" + deepest + "]}", not_json},
        {"[1]", not_object},
        {"1", not_object},
        {R"("{}")", not_object},
        {"null", not_object},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        reset_tracking();
        // Stays empty when nothing is thrown, so a single comparison covers accepted and refused
        // texts.
        std::string failure;
        try {
            const HyperparametersMap map = parse(c.text);
        } catch (const Failure& f) {
            failure = f.what;
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(tracking_report().live_blocks, 0u);
    }
    report_failures = true;
}

TEST(Hyperparameters, ReadingAValueAsAnotherKindFails) {
    report_failures = false;
    const HyperparametersMap map = parse(R"({"a":[1],"i":-1,"s":"x"})");
    const JsonRef i = *map.find("i");
    const JsonRef a = *map.find("a");
    // Lambdas without captures convert to plain function pointers, so one table holds them all;
    // each takes both values and reads one. No accessor converts: even an integer read as a double
    // fails.
    const std::pair<const char*, void (*)(const JsonRef&, const JsonRef&)> reads[] = {
        {"int as string", [](const JsonRef& n, const JsonRef&) { (void)n.as_string(); }},
        {"int as uint64", [](const JsonRef& n, const JsonRef&) { (void)n.as_uint64(); }},
        {"int as double", [](const JsonRef& n, const JsonRef&) { (void)n.as_double(); }},
        {"int as bool", [](const JsonRef& n, const JsonRef&) { (void)n.as_bool(); }},
        {"int size", [](const JsonRef& n, const JsonRef&) { (void)n.size(); }},
        {"array key", [](const JsonRef&, const JsonRef& l) { (void)l.key(0); }},
        {"array find", [](const JsonRef&, const JsonRef& l) { (void)l.find("a"); }},
        {"array past the end", [](const JsonRef&, const JsonRef& l) { (void)l.at(1); }},
    };
    for (const auto& [what, read] : reads) {
        EXPECT_THROW(read(i, a), Failure) << what;
    }
    // A valid read after the refusals: index 0 is the only one in this array, and 1 above was the
    // first past its end.
    EXPECT_EQ(a.at(0).as_int64(), 1);
    report_failures = true;
}

TEST(Hyperparameters, RepeatedKeyKeepsTheLastValue) {
    reset_tracking();
    {
        const HyperparametersMap map = parse(R"({"a":1,"b":[true],"a":2})");
        EXPECT_EQ(map.size(), 2u);
        ASSERT_TRUE(map.find("a").has_value());
        EXPECT_EQ(map.find("a")->as_int64(), 2);
    }
    EXPECT_EQ(tracking_report().live_blocks, 0u);
    // Checked after the map is gone, so that its releases are covered too.
    EXPECT_TRUE(tracking_report().violations.empty());
}

TEST(Hyperparameters, NoAllocationEscapesTheHostAllocator) {
    report_failures = false;
    // Too long for the inline buffer of a std::string, so a reader that kept the key in one would
    // call operator new and be counted.
    const std::string long_key(300, 'k');
    const std::string texts[] = {
        R"({"a":[1,2,3],"b":{"c":"a string long enough to need its own storage"}})",
        "{\"" + long_key + "\":\"" + long_key + "\"}",
        "{\"" + long_key + "\":[1,2,",  // fails with a pending key and array
        R"({"a":{"b":{"c":[1,2,{"d":)", // fails deep inside
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        reset_tracking();
        // Taken after the trace text is built, since that may itself use operator new; the
        // difference is likewise taken before the checks below run.
        const long before = global_news.load();
        try {
            const HyperparametersMap map = parse(text);
        } catch (const Failure&) {
        }
        const long during = global_news.load() - before;
        // Holds for the failing texts as well: throwing and catching Failure may not go through
        // operator new either.
        EXPECT_EQ(during, 0);
        // Without this, a parse that asked nobody for memory would pass the zero check above and
        // prove nothing.
        EXPECT_GT(tracking_report().requests, 0u);
        EXPECT_EQ(tracking_report().live_blocks, 0u);
        for (const std::string& v : tracking_report().violations) {
            ADD_FAILURE() << v;
        }
    }
    report_failures = true;
}

} // namespace
} // namespace vek::test
