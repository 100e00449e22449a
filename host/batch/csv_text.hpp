// One CSV field as the host writes it: as is, or quoted (with its quotes doubled) when it
// holds a comma, a quote or a line break, so that any text reads back whole.
#pragma once

#include <string>
#include <string_view>

namespace vek::host {

std::string csv_text(std::string_view text);

} // namespace vek::host
