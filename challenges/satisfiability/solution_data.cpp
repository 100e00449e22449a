/*
 * Converts a SolutionData record to and from a JSON object with five named fields. Text is parsed
 * first, then solution_data_from_json checks the key set and reads the fields one by one; the
 * writer builds an object and serializes it. The key names in the list, the lookups and the writer
 * have to agree, since a key written but not listed is refused on reading back.
 */
#include "challenges/satisfiability/solution_data.hpp"

#include "challenges/satisfiability/json_fields.hpp"

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

namespace vek::satisfiability {

namespace {

constexpr std::string_view record = "struct SolutionData";

} // namespace

SolutionData solution_data_from_json(const boost::json::value& value) {
    // This throws unless all five keys are present, so the at() lookups below find their field.
    const boost::json::object& object = json_fields::expect_record(
        value, record,
        {"solved", "fuel_consumed", "runtime_signature", "total_memory_usage", "max_memory_usage"});
    SolutionData data;
    data.solved = json_fields::expect_bool(object.at("solved"), record, "solved");
    // A maximum of UINT64_MAX excludes no unsigned value; what remains refused is negative numbers
    // and non-integers.
    data.fuel_consumed = json_fields::expect_unsigned(object.at("fuel_consumed"), record,
                                                      "fuel_consumed", UINT64_MAX);
    data.runtime_signature = json_fields::expect_unsigned(object.at("runtime_signature"), record,
                                                          "runtime_signature", UINT64_MAX);
    data.total_memory_usage = json_fields::expect_unsigned(object.at("total_memory_usage"), record,
                                                           "total_memory_usage", UINT64_MAX);
    data.max_memory_usage = json_fields::expect_unsigned(object.at("max_memory_usage"), record,
                                                         "max_memory_usage", UINT64_MAX);
    return data;
}

SolutionData read_solution_data_json(std::string_view text) {
    boost::system::error_code ec;
    // With an error code argument the parser reports bad syntax through ec instead of throwing its
    // own exception, so callers see a TextFormError. Text left over after the first JSON value
    // counts as an error too.
    const boost::json::value value = boost::json::parse(text, ec);
    if (ec) {
        throw TextFormError("malformed JSON (" + ec.message() + "), expected struct SolutionData");
    }
    return solution_data_from_json(value);
}

std::string solution_data_to_json(const SolutionData& data) {
    // Boost.JSON objects keep insertion order, so the assignments below fix the order of keys in
    // the text.
    boost::json::object object;
    object["solved"] = data.solved;
    object["fuel_consumed"] = data.fuel_consumed;
    object["runtime_signature"] = data.runtime_signature;
    object["total_memory_usage"] = data.total_memory_usage;
    object["max_memory_usage"] = data.max_memory_usage;
    return boost::json::serialize(object);
}

} // namespace vek::satisfiability
