// The data of a report page: every record as columns (one array per field, so that 10^5
// records stay a few megabytes), the families they belong to, and how the page shows them.
// The page's script reads it as JSON.
#pragma once

#include "host/report/report_input.hpp"

#include <boost/json/object.hpp>

#include <cstddef>
#include <functional>
#include <ostream>

namespace vek::host {

// Up to this many instances the table shows every row at once; past it, pages of this
// many rows, and the page says so.
inline constexpr std::size_t table_page_rows = 1000;

// The records of the report, side by side for a comparison: side 0 (A) then side 1 (B),
// row i of A and row i of B the same instance.
// The records stay in the inputs; a side only refers to them (a million records are
// not copied).
struct ReportSide {
    std::string name; // "" for results, "A" or "B" for a comparison
    std::vector<std::reference_wrapper<const ResultRecord>> records;
};
std::vector<ReportSide> report_sides(const ReportInputs& inputs);

// Takes the sides; returns the page data:
// {"sides": [...], "outcomes": [record texts], "families": [{"label", "side"}],
//  "plugins": [paths], "page_rows": N, "paired": bool,
//  "rows": {"side", "family", "plugin", "name", "index", "seed", "variables", "density",
//           "budget", "outcome", "fuel", "wall", "verified", "error", "rerun": one array
//           each}}
// with null where a record has no value; "rerun" is each record's rerun_command.
// Writes it to `out` as script_json writes it (safe inside a script element), value by
// value through a small buffer, so that the data of a million records never stands in
// memory as a JSON tree or a text. Returns how many bytes it wrote.
std::size_t write_report_data(std::ostream& out, const std::vector<ReportSide>& sides);

} // namespace vek::host
