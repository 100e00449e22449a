// The report page: one self-contained HTML file (style, script, data and plots inside it,
// nothing loaded from elsewhere) with the provenance header, the summary tables of vek
// summarize, the plots and the table of every instance.
#pragma once

#include "host/report/report_input.hpp"

#include <string>

namespace vek::host {

struct ReportContext {
    std::string report_command; // the vek report command line that wrote the page
    std::string machine;        // the machine that wrote it (machine_description)
    std::time_t written = 0;    // when
};

// Takes what was read and how the report was made; returns the page.
std::string report_page(const ReportInputs& inputs, const ReportContext& context);

} // namespace vek::host
