// The page's own style sheet and script, written into every report.
#pragma once

namespace vek::host {

// The style sheet (report_style.cpp).
extern const char* const report_style;

// The script (report_script.cpp): reads the data element, draws the plots as SVG and
// fills the instance table; with #selftest in the URL it also exercises them and writes
// what it found into the page.
extern const char* const report_script;

} // namespace vek::host
