// The flame graph of folded stacks: each frame's width is its share of the fuel, callers
// below callees, every frame titled with its fuel; a line that is not a stack is refused
// with its number, and text from the file stays text.
#include "host/errors/errors.hpp"
#include "host/report/flame_graph.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using vek::host::flame_graph_svg;

// The width of the frame whose title starts with `label`, or -1.
double frame_width(const std::string& svg, const std::string& label) {
    const std::regex frame(
        "<title>" + label +
        R"re(: (\d+) fuel, [^<]*</title><rect x="[^"]*" y="[^"]*" width="([^"]*)")re");
    std::smatch m;
    return std::regex_search(svg, m, frame) ? std::stod(m[2]) : -1;
}

TEST(FlameGraph, FramesAreAsWideAsTheirFuelWithTheirCallees) {
    const std::string svg = flame_graph_svg("main;solve;step 600\n"
                                            "main;solve 200\n"
                                            "main;read 200\n"
                                            "\n",
                                            "run.folded");
    // 1000 fuel over 1200 pixels.
    EXPECT_DOUBLE_EQ(frame_width(svg, R"(all \(run\.folded\))"), 1200);
    EXPECT_DOUBLE_EQ(frame_width(svg, "main"), 1200);
    EXPECT_DOUBLE_EQ(frame_width(svg, "solve"), 960);
    EXPECT_DOUBLE_EQ(frame_width(svg, "step"), 720);
    EXPECT_DOUBLE_EQ(frame_width(svg, "read"), 240);
    EXPECT_NE(svg.find("<title>step: 600 fuel, 60.00%</title>"), std::string::npos) << svg;
    // Four rows: the total, main, its callees, step.
    EXPECT_NE(svg.find("viewBox=\"0 0 1200.00 68.00\""), std::string::npos) << svg;
}

TEST(FlameGraph, TheSameFunctionUnderTwoCallersIsTwoFrames) {
    const std::string svg = flame_graph_svg("a;x 10\nb;x 30\n", "f");
    EXPECT_NE(svg.find("<title>x: 10 fuel"), std::string::npos);
    EXPECT_NE(svg.find("<title>x: 30 fuel"), std::string::npos);
}

TEST(FlameGraph, NamesStayText) {
    const std::string svg = flame_graph_svg("<script>alert(1)</script>;f<int> 5\n", "x\"y");
    EXPECT_EQ(svg.find("<script>"), std::string::npos) << svg;
    EXPECT_NE(svg.find("f&lt;int&gt;"), std::string::npos) << svg;
}

TEST(FlameGraph, ALineThatIsNoStackIsNamedByItsNumber) {
    struct Case {
        const char* text;
        const char* where;
    };
    const std::vector<Case> cases = {
        {"a;b 5\nno amount\n", "f:2:"},
        {"a;b -5\n", "f:1:"},
        {"a;b 5x\n", "f:1:"},
        {" 5\n", "f:1:"},
        {"a 18446744073709551615\nb 1\n", "f:2:"}, // the total would wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            flame_graph_svg(c.text, "f");
            ADD_FAILURE() << "accepted";
        } catch (const vek::host::InputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0U) << e.what();
        }
    }
    EXPECT_THROW(flame_graph_svg("", "f"), vek::host::InputError);
    EXPECT_THROW(flame_graph_svg("a 0\n", "f"), vek::host::InputError);
}

} // namespace
