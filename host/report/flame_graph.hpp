// A flame graph of a profile, drawn offline: folded stacks (`vek profile --folded`) read
// into a tree and drawn as one SVG, each frame as wide as the fuel spent in it and what
// it called, its callers below it; hovering a frame names it with its fuel and share.
#pragma once

#include <string>
#include <string_view>

namespace vek::host {

// Takes the text of a folded-stacks file (lines "a;b;c FUEL") and the file's name for
// messages. Returns the SVG. Throws InputError naming the line when a line is not a stack
// and a non-negative amount, or when there is no fuel at all.
std::string flame_graph_svg(std::string_view folded, const std::string& name);

} // namespace vek::host
