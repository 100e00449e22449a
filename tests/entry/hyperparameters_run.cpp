// A test host that loads the plug-in, solves one small instance with a hyperparameters
// object of N keys (written in descending order, the last one twice) and prints the fuel
// charged and the runtime signature. Run in separate processes, it shows whether either
// depends on where things are in memory.
#include "tests/entry/plugin_fixture.hpp"
#include "tests/support/entry_call.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: hyperparameters_run KEYS\n", stderr);
        return 2;
    }
    const long keys = std::strtol(argv[1], nullptr, 10);
    std::string text = "{";
    for (long k = keys - 1; k >= 0; --k) {
        text += "\"key" + std::to_string(k) + "\":" + std::to_string(k) + ",";
    }
    text += "\"key0\":\"last\"}";
    const vek::host::Plugin& plugin = vek::test::plugin();
    const vek::satisfiability::Challenge challenge =
        vek::test::make_challenge(4, {{1, 2}, {-1, 3}, {-3, 4}, {-2, -4}});
    const vek::test::EntryOutcome result =
        vek::test::call_entry(plugin.entry_point(), challenge, text);
    if (result.failed) {
        std::fprintf(stderr, "entry_point failed: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("fuel %" PRId64 " signature %" PRIu64 "\n",
                INT64_MAX - *plugin.counters().fuel_remaining,
                *plugin.counters().runtime_signature);
    return 0;
}
