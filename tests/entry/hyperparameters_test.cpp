// The hyperparameters reader in process: the map it builds, and that every byte of it and
// of the parser's temporaries comes from the host allocator.
#include "entry/src/hyperparameters.hpp"
#include "entry/src/json_resource.hpp"
#include "runtime/failure.hpp"
#include "tests/support/tracking_allocator.hpp"

#include <boost/json/object.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<long> global_news{0};
}

// Counts every use of the global allocation functions in this program.
void* operator new(std::size_t n) {
    ++global_news;
    if (void* p = std::malloc(n == 0 ? 1 : n)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vek::test {
namespace {

boost::json::value parse(const std::string& text, HostJsonResource& resource) {
    return parse_hyperparameters(text.data(), text.size(), boost::json::storage_ptr(&resource));
}

TEST(Hyperparameters, RepeatedKeyKeepsTheLastValue) {
    reset_tracking();
    HostJsonResource resource;
    {
        const boost::json::value v = parse(R"({"a":1,"b":[true],"a":2})", resource);
        const boost::json::object& map = v.as_object();
        EXPECT_EQ(map.size(), 2u);
        EXPECT_EQ(map.at("a").as_int64(), 2);
    }
    EXPECT_EQ(tracking_report().live_blocks, 0u);
    EXPECT_TRUE(tracking_report().violations.empty());
}

TEST(Hyperparameters, NoAllocationEscapesTheHostAllocator) {
    report_failures = false;
    HostJsonResource resource;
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
        const long before = global_news.load();
        try {
            const boost::json::value v = parse(text, resource);
        } catch (const Failure&) {
        }
        const long during = global_news.load() - before;
        EXPECT_EQ(during, 0);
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
