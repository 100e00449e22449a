/*
 * Compares a recorded solve with its rerun field by field and collects what differs. The outcome
 * comes first, since a timeout on either side ends the comparison there; after that, one helper
 * sorts each optional field into missing from the record, different, or equal and so unmentioned.
 */
#include "host/replay/replay_check.hpp"

#include "host/core/outcome.hpp"

#include <optional>

namespace vek::host {

namespace {

template <class T>
std::string text_of(const std::optional<T>& value) {
    if (!value) {
        return "absent";
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return *value;
    } else {
        return std::to_string(*value);
    }
}

template <class T>
void compare(ReplayVerdict& verdict, const char* field, const std::optional<T>& recorded,
             const std::optional<T>& now) {
    // Order matters: a value the record lacks is noted without counting against the rerun, while a
    // recorded value the rerun lacks reaches the inequality and is listed as absent.
    if (!recorded) {
        verdict.not_recorded.emplace_back(field);
    } else if (recorded != now) {
        verdict.differences.push_back({field, text_of(recorded), text_of(now)});
    }
}

} // namespace

ReplayVerdict check_replayed(const ResultRecord& recorded, const ResultRecord& now) {
    ReplayVerdict verdict;
    if (recorded.outcome != now.outcome) {
        verdict.differences.push_back({"outcome", recorded.outcome, now.outcome});
    }
    const std::string timed_out = record_text(Outcome::timed_out);
    if (recorded.outcome == timed_out || now.outcome == timed_out) {
        verdict.outcome_only = true;
        return verdict;
    }
    // A hash missing on either side leaves no trace, neither as a difference nor as not recorded.
    if (recorded.file_sha256 && now.file_sha256) {
        compare(verdict, "file_sha256", recorded.file_sha256, now.file_sha256);
    }
    compare(verdict, "fuel_used", recorded.fuel_used, now.fuel_used);
    compare(verdict, "signature", recorded.signature, now.signature);
    compare(verdict, "reports", recorded.reports, now.reports);
    compare(verdict, "reports_sha256", recorded.reports_sha256, now.reports_sha256);
    return verdict;
}

} // namespace vek::host
