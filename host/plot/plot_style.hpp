// The one look of every figure, for the gnuplot pictures and the report page alike: the
// series' colours, markers and dashes, the font and the sizes that fit a paper's column.
#pragma once

#include <array>
#include <string>

namespace vek::host {

// The look of one series. The colours are safe for colour-blind readers; the marker and
// dash keep series apart in print and in grey, where colours alone do not.
struct SeriesStyle {
    const char* colour; // "#rrggbb"
    const char* marker; // circle, square, triangle, diamond, triangle-down, pentagon
    int filled_point;   // gnuplot's point type of the marker, filled (a measurement)
    int hollow_point;   // and hollow (a censored run: its value is a lower bound)
    const char* dash;   // SVG stroke-dasharray of the series' line, "" for solid
    int gnuplot_dash;   // gnuplot's dash type of the same
};

// The series' looks, in the order series take them; series beyond the last start again.
// No two share their colour, nor their marker and dash.
extern const std::array<SeriesStyle, 12> series_styles;

// The font family of every figure: a serif as LaTeX documents use, with fallbacks.
// plot_font is gnuplot's (fontconfig picks the nearest installed face), plot_font_css the
// report page's.
inline constexpr const char* plot_font = "Times";
inline constexpr const char* plot_font_css =
    "'Latin Modern Roman', 'CMU Serif', 'Times New Roman', Times, 'Nimbus Roman', serif";

// gnuplot lines that give line type k (1-based) the look series_styles[k - 1], with thin
// grid lines and a light frame; a script then draws series k with "lt k".
std::string gnuplot_series_styles();

// The series' looks as a JSON array of {colour, marker, dash}, for the report page's script.
std::string series_styles_json();

} // namespace vek::host
