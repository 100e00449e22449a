// The report's style sheet: plain, readable, and printable.
#include "host/report/report_assets.hpp"

namespace vek::host {

// Holds the report's CSS as one raw string literal, so quotes and backslashes reach the browser
// untouched: \25B2 is a CSS escape for the up arrow, not a C++ one. The literal runs until the
// first )css", which the rules themselves must therefore not contain. Selectors tie the sheet to
// the page's ids, classes and attributes, so renaming one means changing both sides. The sort
// arrows follow a header's aria-sort value and need no markup of their own. Flame text ignores the
// pointer, so hovering reaches the rectangle beneath, and its more specific selector overrides the
// general svg text font and fill.
const char* const report_style = R"css(
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em auto; max-width: 1250px; color: #222; padding: 0 1em; }
h1 { font-size: 1.4em; word-break: break-all; }
h2 { font-size: 1.15em; border-bottom: 1px solid #ccc; margin-top: 1.6em; }
table { border-collapse: collapse; }
th, td { padding: 2px 8px; text-align: left; vertical-align: top; }
table.header th { white-space: nowrap; color: #555; }
table.header td { word-break: break-all; }
table.summary td { text-align: right; border-bottom: 1px solid #eee; }
table.summary th { border-bottom: 1px solid #eee; }
code.command { display: block; font: 12px monospace; background: #f4f4f4; padding: 2px 4px; margin: 2px 0; white-space: pre-wrap; word-break: break-all; }
div.wide { overflow-x: auto; }
.note { color: #666; font-size: 0.9em; }
.verdict { font-weight: bold; font-size: 1.1em; background: #eef4ff; padding: 6px 10px; border-left: 4px solid #3a6fd8; }
#plots { display: flex; flex-wrap: wrap; gap: 12px; }
#plots figure { margin: 0; border: 1px solid #ddd; padding: 4px; }
#plots figcaption { font-weight: bold; font-size: 0.95em; }
#plots svg { width: 600px; height: auto; display: block; }
svg text { font: 11px sans-serif; fill: #333; }
svg .axis { stroke: #888; }
svg .grid { stroke: #eee; }
#instances { font-size: 12.5px; width: 100%; }
#instances th { cursor: pointer; background: #f0f0f0; position: sticky; top: 0; user-select: none; }
#instances th[aria-sort=ascending]::after { content: " \25B2"; }
#instances th[aria-sort=descending]::after { content: " \25BC"; }
#instances td { border-bottom: 1px solid #eee; word-break: break-all; }
#instances td.num { text-align: right; white-space: nowrap; }
#instances td.rerun code { font: 11px monospace; user-select: all; }
#instances button { font-size: 11px; }
#table-controls { margin: 6px 0; }
figure.profile { margin: 0 0 12px; overflow-x: auto; }
figure.profile figcaption { font-weight: bold; font-size: 0.95em; }
svg.flame text { font: 11px monospace; fill: #222; pointer-events: none; }
svg.flame rect { stroke: #fff; stroke-width: 0.5; }
)css";

} // namespace vek::host
