#include "host/batch/results_merge.hpp"

#include "host/batch/results_record.hpp"

namespace vek::host {

std::array<std::uint64_t, 2> identity_digest(const std::string& identity) {
    // FNV-1a and a multiply-xorshift mix with other constants: independent enough that
    // an identity collision needs both to collide.
    std::uint64_t a = 0xcbf29ce484222325ull;
    std::uint64_t b = 0x9e3779b97f4a7c15ull ^ identity.size();
    for (unsigned char c : identity) {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0xff51afd7ed558ccdull;
        b ^= b >> 29;
    }
    b = (b ^ (b >> 33)) * 0xc4ceb9fe1a85ec53ull;
    return {a, b ^ (b >> 33)};
}

std::size_t ResultsMerge::add_stream(std::istream& in) {
    std::size_t held = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        const std::optional<ResultRecord> record = ResultRecord::from_json(line);
        if (!record) {
            ++skipped_;
            continue;
        }
        ++held;
        if (!seen_.insert(identity_digest(record->identity)).second) {
            ++duplicates_;
            continue;
        }
        ++records_;
        summaries_.add(*record);
    }
    return held;
}

} // namespace vek::host
