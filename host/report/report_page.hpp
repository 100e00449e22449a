// The report page: one self-contained HTML file (style, script, data and plots inside it,
// nothing loaded from elsewhere) with the provenance header, the summary tables of vek
// summarize, the plots and the table of every instance.
#pragma once

#include "host/report/report_input.hpp"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace vek::host {

struct ReportContext {
    std::string report_command; // the vek report command line that wrote the page
    std::string machine;        // the machine that wrote it (machine_description)
    std::time_t written = 0;    // when
};

// A profile's flame graph on the page: its file's name and its SVG (flame_graph.hpp).
struct ProfileFigure {
    std::string name;
    std::string svg;
};

// Takes a stream, what was read, how the report was made and the flame graphs of any
// profiles; writes the page to the stream (as it is made: the page of a million records
// is never held whole) and returns how many bytes it wrote.
std::size_t write_report_page(std::ostream& out, const ReportInputs& inputs,
                              const ReportContext& context,
                              const std::vector<ProfileFigure>& profiles = {});

// Takes how the report was made and at least one flame graph; returns a page of the
// profiles alone, with the provenance of the report.
std::string profile_page(const ReportContext& context, const std::vector<ProfileFigure>& profiles);

} // namespace vek::host
