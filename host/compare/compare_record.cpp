/*
 * Builds the result of a paired run, turns it into one JSON object and reads it back from a line
 * of text. make_compare_record derives the flags and the ratio from both sides; to_json and
 * from_json must agree on the key names, or written lines stop being readable. Bad required fields
 * make from_json return nothing, while a bad ratio is just dropped.
 */
#include "host/compare/compare_record.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace vek::host {

boost::json::object CompareRecord::to_json() const {
    boost::json::object o;
    o["a"] = a.to_json();
    o["b"] = b.to_json();
    o["same_reports"] = same_reports;
    o["same_signature"] = same_signature;
    if (fuel_ratio) {
        o["fuel_ratio"] = *fuel_ratio;
    }
    return o;
}

std::optional<CompareRecord> CompareRecord::from_json(const std::string& line) {
    boost::system::error_code ec;
    const boost::json::value parsed = boost::json::parse(line, ec);
    if (ec || !parsed.is_object()) {
        return std::nullopt;
    }
    const boost::json::object& o = parsed.get_object();
    const auto side = [&](const char* key) -> std::optional<ResultRecord> {
        const boost::json::value* v = o.if_contains(key);
        if (v == nullptr || !v->is_object()) {
            return std::nullopt;
        }
        // ResultRecord::from_json takes text, so the nested object is serialized again first.
        return ResultRecord::from_json(boost::json::serialize(*v));
    };
    const auto flag = [&](const char* key) -> std::optional<bool> {
        const boost::json::value* v = o.if_contains(key);
        if (v == nullptr || !v->is_bool()) {
            return std::nullopt;
        }
        return v->get_bool();
    };
    std::optional<ResultRecord> a = side("a");
    std::optional<ResultRecord> b = side("b");
    const std::optional<bool> same_reports = flag("same_reports");
    const std::optional<bool> same_signature = flag("same_signature");
    // The identities are compared before the moves below empty a and b.
    if (!a || !b || !same_reports || !same_signature || a->identity != b->identity) {
        return std::nullopt;
    }
    CompareRecord record{std::move(*a), std::move(*b), *same_reports, *same_signature, {}};
    // is_number also accepts integers, so a ratio stored as 2 reads as 2.0.
    if (const boost::json::value* v = o.if_contains("fuel_ratio"); v != nullptr && v->is_number()) {
        record.fuel_ratio = v->to_number<double>(ec);
        if (ec) {
            record.fuel_ratio.reset();
        }
    }
    return record;
}

CompareRecord make_compare_record(const ResultRecord& a, const Reports& reports_a,
                                  const ResultRecord& b, const Reports& reports_b) {
    // Vector equality compares count, order and bytes, so two runs without reports count as the
    // same.
    CompareRecord record{a, b, reports_a == reports_b, false, {}};
    // Two missing signatures do not match.
    record.same_signature = a.signature && b.signature && *a.signature == *b.signature;
    if (a.fuel_used && b.fuel_used && *a.fuel_used > 0) {
        record.fuel_ratio = static_cast<double>(*b.fuel_used) / static_cast<double>(*a.fuel_used);
    }
    return record;
}

} // namespace vek::host
