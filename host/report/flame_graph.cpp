/*
 * Turns folded stacks into an SVG in two passes. The first reads the text line by line and adds
 * each line's fuel to the root and to every frame along its stack, building a tree of call paths
 * and noting the deepest level kept. The second walks that tree from the root and emits a
 * rectangle, a tooltip and, where there is room, a label per frame. Drawing has to wait for the
 * whole input, because the scale needs the final total and the height needs the final depth.
 */
#include "host/report/flame_graph.hpp"

#include "host/errors/errors.hpp"
#include "host/report/html_text.hpp"

#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vek::host {
namespace {

// One node per call path, not per function: a name reached through two callers has two nodes. The
// total includes the callees' fuel, and the map keeps children sorted by name, which fixes their
// order from left to right.
struct Frame {
    std::uint64_t total = 0;
    std::map<std::string, std::unique_ptr<Frame>> children;
};

constexpr double width = 1200;
constexpr double row_height = 17;
// Frames narrower than this many pixels are left out, and their callees with them.
constexpr double narrowest = 0.5;
// The deepest stack drawn: deeper frames are left out, so that a page stays readable.
constexpr std::size_t max_depth = 256;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// A warm colour that depends only on the name, so that a function keeps its colour.
std::string colour(const std::string& name) {
    // Each channel takes its own digits of the hash, which keeps red in 205 to 254, green in 80 to
    // 209 and blue in 40 to 79. A hash of 6555 gives 5, 1 and 1, so rgb(210,81,41).
    const std::size_t hash = std::hash<std::string>{}(name);
    const unsigned red = 205 + static_cast<unsigned>(hash % 50);
    const unsigned green = 80 + static_cast<unsigned>((hash / 50) % 130);
    const unsigned blue = 40 + static_cast<unsigned>((hash / 6500) % 40);
    return "rgb(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) +
           ")";
}

} // namespace

std::string flame_graph_svg(std::string_view folded, const std::string& name) {
    Frame root;
    std::size_t depth = 0;
    std::size_t line_number = 0;
    while (!folded.empty()) {
        const std::size_t end = folded.find('\n');
        std::string_view line = folded.substr(0, end);
        folded = end == std::string_view::npos ? std::string_view() : folded.substr(end + 1);
        ++line_number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // The last space separates the amount, so frame names may hold spaces themselves.
        const std::size_t space = line.rfind(' ');
        std::uint64_t fuel = 0;
        const char* first = space == std::string_view::npos ? nullptr : line.data() + space + 1;
        const auto parsed = first != nullptr
                                ? std::from_chars(first, line.data() + line.size(), fuel)
                                : std::from_chars_result{nullptr, std::errc::invalid_argument};
        // Refuses an empty stack, a missing amount, and one that is signed, too large for 64 bits
        // or followed by other text. The last test catches the unsigned sum wrapping round; since
        // no frame's total exceeds the root's, the additions below need no check of their own.
        if (space == 0 || first == nullptr || parsed.ec != std::errc() ||
            parsed.ptr != line.data() + line.size() || root.total + fuel < root.total) {
            throw InputError(name + ":" + std::to_string(line_number) +
                             ": not a folded stack (frames joined by ';', a space and a "
                             "non-negative amount, as vek profile --folded writes)");
        }
        root.total += fuel;
        Frame* at = &root;
        std::string_view stack = line.substr(0, space);
        std::size_t level = 0;
        // Past the depth limit the remaining names are dropped, but their fuel is already counted
        // in the ancestors kept, so widths stay right.
        while (!stack.empty() && level < max_depth) {
            const std::size_t cut = stack.find(';');
            const std::string frame(stack.substr(0, cut));
            stack = cut == std::string_view::npos ? std::string_view() : stack.substr(cut + 1);
            auto& child = at->children[frame];
            if (!child) {
                child = std::make_unique<Frame>();
            }
            at = child.get();
            at->total += fuel;
            ++level;
        }
        depth = std::max(depth, level);
    }
    // Also reached for empty input or amounts that are all zero; the scale below divides by this
    // total.
    if (root.total == 0) {
        throw InputError(name + ": no fuel in these stacks (write them with vek profile --folded)");
    }

    // One row more than the depth, for the root. With depth 3 the height is 68: the root's row
    // starts at y 51 and the deepest at y 0.
    const double height = static_cast<double>(depth + 1) * row_height;
    std::string svg = "<svg class=\"flame\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      number(width) + " " + number(height) + "\" width=\"" + number(width) +
                      "\" height=\"" + number(height) + "\">\n";
    const double scale = width / static_cast<double>(root.total);
    // Each level's frames side by side, callers at the bottom (the root row is the total).
    const auto draw = [&](const auto& self, const std::string& label, const Frame& frame, double x,
                          std::size_t level) -> void {
        const double w = static_cast<double>(frame.total) * scale;
        if (w < narrowest) {
            return;
        }
        const double y = height - static_cast<double>(level + 1) * row_height;
        char share[32];
        std::snprintf(share, sizeof share, "%.2f%%",
                      100.0 * static_cast<double>(frame.total) / static_cast<double>(root.total));
        svg += "<g><title>" + html_escape(label) + ": " + std::to_string(frame.total) + " fuel, " +
               share + "</title><rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
               number(w) + "\" height=\"" + number(row_height - 1) + "\" fill=\"" +
               (level == 0 ? std::string("rgb(200,200,200)") : colour(label)) + "\"/>";
        // A label as long as fits, at about 7 pixels a character.
        const auto fits = static_cast<std::size_t>(w / 7.0);
        // Three is the least that holds one letter and the two dots. A frame 70 pixels wide fits
        // 10 characters, so a 12-character label is cut to its first 8 plus the dots.
        if (fits >= 3) {
            std::string text = label;
            if (text.size() > fits) {
                text = text.substr(0, fits - 2) + "..";
            }
            // Escaping comes after the cut, so that a character reference is never split.
            svg += "<text x=\"" + number(x + 3) + "\" y=\"" + number(y + row_height - 5) + "\">" +
                   html_escape(text) + "</text>";
        }
        svg += "</g>\n";
        double child_x = x;
        for (const auto& [child_label, child] : frame.children) {
            self(self, child_label, *child, child_x, level + 1);
            // Advances even when the child was too narrow to draw, so its siblings keep their true
            // places. Fuel spent in the frame itself remains as a gap at the right.
            child_x += static_cast<double>(child->total) * scale;
        }
    };
    draw(draw, "all (" + name + ")", root, 0, 0);
    svg += "</svg>\n";
    return svg;
}

} // namespace vek::host
