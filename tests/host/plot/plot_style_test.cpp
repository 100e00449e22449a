// The figures' one style: enough series that stay apart by colour and, in grey, by marker
// and dash; the same table in the gnuplot lines and in the report page's JSON.
#include "host/plot/plot_style.hpp"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <utility>

namespace vek::host {
namespace {

// Checks the shared table series_styles and the two texts rendered from it. One test walks the
// table alone, collecting colours and marker and dash pairs in sets, so that a repeat shows as a
// set smaller than the table. The other compares the gnuplot commands and the page's JSON with the
// table row by row. The helper folds case, so that two spellings of one hex colour count as one.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(PlotStyle, TenOrMoreSeriesEachDistinct) {
    ASSERT_GE(series_styles.size(), 10u);
    std::set<std::string> colours;
    std::set<std::pair<std::string, std::string>> shapes;
    for (const SeriesStyle& s : series_styles) {
        const std::string colour = lower(s.colour);
        // Fatal, because the checks below index colour[0] and start from begin() + 1, which an
        // empty string does not allow.
        ASSERT_EQ(colour.size(), 7u) << colour;
        EXPECT_EQ(colour[0], '#');
        EXPECT_TRUE(std::all_of(colour.begin() + 1, colour.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        })) << colour;
        EXPECT_NE(colour, "#ffffff") << "white does not show on the page";
        colours.insert(colour);
        shapes.insert({s.marker, s.dash});
        EXPECT_NE(s.filled_point, s.hollow_point) << s.marker << ": censored points must differ";
    }
    EXPECT_EQ(colours.size(), series_styles.size()) << "a colour repeats";
    EXPECT_EQ(shapes.size(), series_styles.size()) << "a marker and dash repeat (alike in grey)";
}

TEST(PlotStyle, GnuplotAndPageUseTheSameTable) {
    const std::string lines = gnuplot_series_styles();
    const boost::json::array page = boost::json::parse(series_styles_json()).as_array();
    // Fatal, since the loop indexes page by the table's positions.
    ASSERT_EQ(page.size(), series_styles.size());
    for (std::size_t k = 0; k < series_styles.size(); ++k) {
        const SeriesStyle& s = series_styles[k];
        SCOPED_TRACE(k);
        // Line types count from 1, so row 0 is linetype 1. The space after the point type ends the
        // number: without it "pt 6" would also match "pt 65".
        EXPECT_NE(lines.find("set linetype " + std::to_string(k + 1) + " lc rgb '" + s.colour +
                             "' lw 1.5 pt " + std::to_string(s.filled_point) + " "),
                  std::string::npos)
            << lines;
        EXPECT_EQ(page[k].at("colour").as_string(), s.colour);
        EXPECT_EQ(page[k].at("marker").as_string(), s.marker);
        EXPECT_EQ(page[k].at("dash").as_string(), s.dash);
    }
    EXPECT_NE(lines.find("set linetype cycle " + std::to_string(series_styles.size())),
              std::string::npos);
}

} // namespace
} // namespace vek::host
