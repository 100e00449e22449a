// Memory sizes as people type and read them: --memory-limit's values, and the sizes that
// messages show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::host {

// Takes a size: a number of bytes (digits with an optional decimal point and power of
// ten, as counts take them) with an optional binary suffix K, M, G or T (also k, m, g, t,
// KiB, MiB, GiB, TiB, and B for bytes), whole in bytes: 512M, 1.5G, 4G; or "none" (or 0)
// for no limit. Returns the bytes (0: none). Throws InputError naming `option` and the
// text otherwise.
std::uint64_t parse_memory_size(std::string_view text, const std::string& option);

// Takes bytes; returns them for people: "512 MiB", "1.5 GiB", "4096 bytes".
std::string memory_size_text(std::uint64_t bytes);

} // namespace vek::host
