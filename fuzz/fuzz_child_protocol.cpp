// The parent's parser of a child's record stream on arbitrary bytes, fed whole and in
// pieces: it never reads outside the bytes, never keeps a record beyond its caps, parses
// the same records however the bytes arrive, and keeps no counters whose fuel used does
// not fit, none that disagree with the budget, and no budget but the one written.
#include "fuzz/fuzz_support.hpp"
#include "host/core/child_protocol.hpp"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vek::host;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ChildLimits limits{64, 256};
    const ChildRecords whole = parse_child_records(bytes, limits);
    for (const auto& report : whole.reports) {
        vek::fuzz::check(report.size() <= limits.report_bytes, "a report beyond its cap kept");
    }
    vek::fuzz::check(whole.failure.size() <= limits.text_bytes &&
                         (!whole.error || whole.error->size() <= limits.text_bytes),
                     "a message beyond its cap kept");
    ChildRecordParser parser(limits);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 13;
    for (std::size_t at = 0; at < size; at += piece) {
        parser.feed(bytes.substr(at, piece));
    }
    const ChildRecords pieces = parser.take();
    vek::fuzz::check(pieces.reports == whole.reports && pieces.error == whole.error &&
                         pieces.failure == whole.failure &&
                         pieces.fuel_budget == whole.fuel_budget &&
                         pieces.malformed == whole.malformed,
                     "the stream parses differently in pieces");
    if (whole.counters) {
        vek::fuzz::check(fuel_used(*whole.counters).has_value(), "counters that overflow kept");
        vek::fuzz::check(!whole.fuel_budget || whole.counters->fuel_budget == *whole.fuel_budget,
                         "counters of another budget kept");
    }
    constexpr std::int64_t written = 77;
    const ChildRecords held = parse_child_records(bytes, limits, written);
    vek::fuzz::check(!held.fuel_budget || *held.fuel_budget == written,
                     "a budget other than the one written kept");
    return 0;
}
