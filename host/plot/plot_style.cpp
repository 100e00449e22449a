#include "host/plot/plot_style.hpp"

#include <cassert>
#include <sstream>

namespace vek::host {

// Colours: the eight of Okabe and Ito's colour-blind-safe set without its pale yellow, and
// five dark, distinct tones from Tol's muted set; markers cycle through six fillable shapes
// and the second six series are dashed, so that (marker, dash) never repeats.
const std::array<SeriesStyle, 12> series_styles = {{
    {"#0072b2", "circle", 7, 6, "", 1},
    {"#d55e00", "square", 5, 4, "", 1},
    {"#009e73", "triangle", 9, 8, "", 1},
    {"#cc79a7", "diamond", 13, 12, "", 1},
    {"#e69f00", "triangle-down", 11, 10, "", 1},
    {"#56b4e9", "pentagon", 15, 14, "", 1},
    {"#000000", "circle", 7, 6, "6 3", 2},
    {"#882255", "square", 5, 4, "6 3", 2},
    {"#44aa99", "triangle", 9, 8, "6 3", 2},
    {"#999933", "diamond", 13, 12, "6 3", 2},
    {"#332288", "triangle-down", 11, 10, "6 3", 2},
    {"#aa4499", "pentagon", 15, 14, "6 3", 2},
}};

std::string gnuplot_series_styles() {
    std::ostringstream s;
    for (std::size_t k = 0; k < series_styles.size(); ++k) {
        const SeriesStyle& style = series_styles[k];
        assert(style.colour[0] == '#');
        s << "set linetype " << k + 1 << " lc rgb '" << style.colour << "' lw 1.5 pt "
          << style.filled_point << " ps 0.7 dt " << style.gnuplot_dash << "\n";
    }
    s << "set linetype cycle " << series_styles.size() << "\n"
      << "set border lw 0.8\n"
      << "set grid xtics ytics lw 0.5 lc rgb '#dddddd'\n"
      << "set tics scale 0.6\n";
    return s.str();
}

std::string series_styles_json() {
    std::ostringstream s;
    s << "[";
    for (std::size_t k = 0; k < series_styles.size(); ++k) {
        const SeriesStyle& style = series_styles[k];
        s << (k ? "," : "") << "{\"colour\":\"" << style.colour << "\",\"marker\":\""
          << style.marker << "\",\"dash\":\"" << style.dash << "\"}";
    }
    s << "]";
    return s.str();
}

} // namespace vek::host
