/*
 * Folds result records into counts and samples per family, then turns those into summaries.
 * FamilySummaries finds or makes the accumulator of a record's family and passes the record on.
 * Its finish first folds a family into another where exactly one answers for it, then asks the
 * remaining accumulators for their summaries. Wall times and fuel counts are kept one by one until
 * then, while the rest are running totals.
 */
#include "host/batch/summary_accumulator.hpp"

#include <algorithm>
#include <optional>

namespace vek::host {

void SummaryAccumulator::add(const ResultRecord& r) {
    ++counts_.instances;
    if (const std::optional<Outcome> known = r.known_outcome()) {
        ++counts_.per_outcome[*known];
    } else {
        ++counts_.other_outcomes;
    }
    counts_.unverified += r.verified ? 0 : 1;
    counts_.zero_flip_budget += r.flip_budget == std::uint64_t{0} ? 1 : 0;
    if (r.wall_seconds) {
        wall_.push_back(*r.wall_seconds);
    }
    if (r.fuel_used) {
        fuel_.push_back(*r.fuel_used);
    }
    if (r.memory_peak) {
        counts_.memory_peak = std::max(counts_.memory_peak.value_or(0), *r.memory_peak);
    }
}

// The samples are appended as they are, because the percentiles of two groups cannot be combined
// afterwards. settings_digest is not taken over.
void SummaryAccumulator::absorb(SummaryAccumulator&& other) {
    counts_.instances += other.counts_.instances;
    for (std::size_t i = 0; i < outcome_count; ++i) {
        counts_.per_outcome.values[i] += other.counts_.per_outcome.values[i];
    }
    counts_.other_outcomes += other.counts_.other_outcomes;
    counts_.unverified += other.counts_.unverified;
    counts_.zero_flip_budget += other.counts_.zero_flip_budget;
    counts_.duplicates += other.counts_.duplicates;
    if (other.counts_.memory_peak) {
        counts_.memory_peak = std::max(counts_.memory_peak.value_or(0), *other.counts_.memory_peak);
    }
    wall_.insert(wall_.end(), other.wall_.begin(), other.wall_.end());
    fuel_.insert(fuel_.end(), other.fuel_.begin(), other.fuel_.end());
}

ResultsSummary SummaryAccumulator::finish() {
    // Works on a copy of the totals. Three solved of four instances give a fraction of 0.75;
    // without instances the division is skipped.
    ResultsSummary s = counts_;
    if (s.instances > 0) {
        s.solved_fraction =
            static_cast<double>(s.per_outcome[Outcome::solved]) / static_cast<double>(s.instances);
    }
    if (!wall_.empty()) {
        s.wall_seconds = spread_of(wall_);
    }
    if (!fuel_.empty()) {
        s.fuel_used = spread_of(fuel_);
    }
    return s;
}

SummaryAccumulator& FamilySummaries::of(const ResultRecord& record) {
    constexpr std::size_t kept = 8;
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        if (in_family(recent_[i]->first, record)) {
            // Copied out before the erase, which shifts the later entries; reinserting it in front
            // keeps the list ordered by last use.
            const Families::iterator found = recent_[i];
            recent_.erase(recent_.begin() + static_cast<std::ptrdiff_t>(i));
            recent_.insert(recent_.begin(), found);
            return found->second;
        }
    }
    const Families::iterator found = by_family_.try_emplace(family_of(record)).first;
    // Makes room first, so the list never holds more than `kept` entries. A dropped family stays
    // in the map and is found there again.
    if (recent_.size() == kept) {
        recent_.pop_back();
    }
    recent_.insert(recent_.begin(), found);
    return found->second;
}

void FamilySummaries::add(const ResultRecord& record) {
    of(record).add(record);
}

void FamilySummaries::add_duplicate(const ResultRecord& record) {
    ++of(record).duplicates();
}

std::vector<FamilySummary> FamilySummaries::finish() {
    // These iterators would dangle once the loop below erases families from the map.
    recent_.clear();
    for (auto it = by_family_.begin(); it != by_family_.end();) {
        auto match = by_family_.end();
        int matches = 0;
        for (auto other = by_family_.begin(); other != by_family_.end(); ++other) {
            if (answers_for(it->first, other->first)) {
                match = other;
                ++matches;
            }
        }
        // With two candidates either choice would be a guess, so the family stays apart. One
        // absorbed by a later family travels on with it if that one is folded in its turn.
        if (matches != 1) {
            ++it;
            continue;
        }
        match->second.absorb(std::move(it->second));
        it = by_family_.erase(it);
    }
    std::vector<FamilySummary> out;
    for (auto& [family, members] : by_family_) {
        out.push_back({family, members.finish()});
    }
    return out;
}

} // namespace vek::host
